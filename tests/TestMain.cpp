// Entry of every test binary: the toolkit's application object on the offscreen platform.
#include "toolkit/Application.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

namespace {

// Set in the environment of a child copy of a test binary that is to report which platform the
// toolkit's application object ended up on, and nothing else (see the application tests).
constexpr const char* platformProbeVariable = "PALIMBO_TEST_PLATFORM_PROBE";

int reportPlatform(int argc, char** argv) {
    toolkit::Application application(argc, argv);
    const char* variable = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform=%s offscreen=%d fellBack=%d variable=%s\n",
                qPrintable(QGuiApplication::platformName()),
                application.displayKind() == toolkit::DisplayKind::Offscreen ? 1 : 0,
                application.fellBackToOffscreen() ? 1 : 0,
                variable == nullptr ? "(unset)" : variable);
    return 0;
}

// The offscreen platform warns about every window whose size hints change; those lines say
// nothing about the code under test and bury what does.
QtMessageHandler defaultMessageHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.contains(QLatin1String("does not support propagateSizeHints"))) {
        return;
    }
    defaultMessageHandler(type, context, message);
}

// A settings folder of the test binary's own, made empty at the start and removed at the end,
// in XDG_CONFIG_HOME for it and every program it starts: no setting of the user's can change
// what a test sees, and no test leaves a setting behind.
class PrivateSettingsFolder {
public:
    PrivateSettingsFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "palimbo-test-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("cannot make a settings folder for the tests");
            std::exit(1);
        }
        path_ = pattern;
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~PrivateSettingsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateSettingsFolder(const PrivateSettingsFolder&) = delete;
    PrivateSettingsFolder& operator=(const PrivateSettingsFolder&) = delete;

private:
    std::filesystem::path path_;
};

} // namespace

int main(int argc, char** argv) {
    if (std::getenv(platformProbeVariable) != nullptr) {
        return reportPlatform(argc, argv);
    }
    const PrivateSettingsFolder settings;
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never need a display; the offscreen platform also makes them independent of one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    defaultMessageHandler = qInstallMessageHandler(filterMessages);
    toolkit::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
