// The Qt application object, created on a platform that works even without a display.
#include "Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace toolkit {

namespace {

constexpr const char* platformVariable = "QT_QPA_PLATFORM";

std::optional<std::string> nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Qt takes "-platform NAME" (also spelt "--platform NAME") before the environment variable.
std::optional<std::string> platformArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

bool isOffscreenPlatform(const QString& name) {
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// Sets QT_QPA_PLATFORM for as long as the application object is being created, then puts the
// variable back as it was, so programs this process starts see the user's own environment.
class ScopedPlatformVariable {
public:
    explicit ScopedPlatformVariable(const std::optional<std::string>& platformList) {
        if (!platformList) {
            return;
        }
        if (const char* old = std::getenv(platformVariable)) {
            oldValue_ = std::string(old);
        }
        setenv(platformVariable, platformList->c_str(), 1);
        changed_ = true;
    }
    ~ScopedPlatformVariable() {
        if (!changed_) {
            return;
        }
        if (oldValue_) {
            setenv(platformVariable, oldValue_->c_str(), 1);
        } else {
            unsetenv(platformVariable);
        }
    }
    ScopedPlatformVariable(const ScopedPlatformVariable&) = delete;
    ScopedPlatformVariable& operator=(const ScopedPlatformVariable&) = delete;

private:
    bool changed_ = false;
    std::optional<std::string> oldValue_;
};

// --- An exit that does not come back through main ------------------------------------------

// The preparations not run yet. Never destroyed: exit handlers and a late message may still ask.
struct ExitPreparations {
    // Guards `pending`; let go of before a preparation runs (see the lock table in
    // docs/ARCHITECTURE.md).
    std::mutex mutex;
    std::vector<void (*)()> pending;
};

ExitPreparations& exitPreparations() {
    static auto* const preparations = new ExitPreparations;
    return *preparations;
}

// Runs each preparation registered and not run yet; the second caller finds none left.
void runExitPreparations() {
    std::vector<void (*)()> due;
    {
        std::scoped_lock lock(exitPreparations().mutex);
        due.swap(exitPreparations().pending);
    }
    for (void (*prepare)() : due) {
        prepare();
    }
}

// Qt's X11 platform plugin logs this warning, then calls exit(1) at once.
bool announcesLostDisplay(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

std::atomic<QtMessageHandler> previousMessageHandler{nullptr};

void watchForLostDisplay(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    // The message goes out first: it is the user's explanation of why the program ends.
    if (QtMessageHandler previous = previousMessageHandler.load()) {
        previous(type, context, message);
    }
    if (announcesLostDisplay(type, message)) {
        runExitPreparations();
    }
}

} // namespace

void prepareForAbruptExit(void (*prepare)()) {
    ExitPreparations& preparations = exitPreparations();
    std::scoped_lock lock(preparations.mutex);
    // Once for all; should it fail, only the lost-display warning runs them, and nothing is said.
    static const bool registeredAtExit = std::atexit(runExitPreparations) == 0;
    static_cast<void>(registeredAtExit);
    preparations.pending.push_back(prepare);
}

PlatformChoice choosePlatform(const PlatformEnvironment& environment) {
    if (environment.requestedPlatform) {
        return PlatformChoice{std::nullopt, false};
    }
    if (!environment.hasX11Display && !environment.hasWaylandDisplay) {
        return PlatformChoice{"offscreen", true};
    }
    // Qt tries the names of a ';'-separated list in turn and takes the first that starts; a
    // display that is named but cannot be reached thus ends on "offscreen" instead of an abort.
    // The order follows Qt's own default: the X server unless the session is a Wayland one.
    std::string list;
    if (environment.hasWaylandDisplay &&
        (environment.waylandSession || !environment.hasX11Display)) {
        list += "wayland;";
    }
    if (environment.hasX11Display) {
        list += "xcb;";
    }
    list += "offscreen";
    return PlatformChoice{list, true};
}

PlatformEnvironment currentPlatformEnvironment(int argc, char** argv) {
    PlatformEnvironment environment;
    environment.requestedPlatform = platformArgument(argc, argv);
    if (!environment.requestedPlatform) {
        environment.requestedPlatform = nonEmptyVariable(platformVariable);
    }
    environment.hasX11Display = nonEmptyVariable("DISPLAY").has_value();
    environment.hasWaylandDisplay = nonEmptyVariable("WAYLAND_DISPLAY").has_value();
    environment.waylandSession = nonEmptyVariable("XDG_SESSION_TYPE") == std::string("wayland");
    return environment;
}

Application::Application(int& argc, char** argv)
    : qtArguments_{argc > 0 ? argv[0] : nullptr, nullptr} {
    // Qt would take any argument it knows ("-style NAME", "-reverse", "-platform NAME") out of
    // the command line and act on it, so a file of that name would be lost, or abort the
    // program; every argument after the program name is a file name here.
    qtArgumentCount_ = qtArguments_.front() != nullptr ? 1 : 0;
    // Qt's warnings and the program's messages go to standard error. When its reader has gone (a
    // pipe closed early, a launcher's log shut), such a write must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const PlatformChoice choice =
        choosePlatform(currentPlatformEnvironment(qtArgumentCount_, qtArguments_.data()));
    {
        ScopedPlatformVariable platform(choice.platformList);
        application_ = std::make_unique<QApplication>(qtArgumentCount_, qtArguments_.data());
    }
    // Windows are deleted one by one (and a deleted window may be the last one shown) without
    // the program ending; the program ends when its own wait returns.
    QApplication::setQuitOnLastWindowClosed(false);
    previousMessageHandler.store(qInstallMessageHandler(watchForLostDisplay));

    const QString loaded = QGuiApplication::platformName();
    if (isOffscreenPlatform(loaded)) {
        displayKind_ = DisplayKind::Offscreen;
        fellBack_ = choice.offscreenIsFallback;
    }
}

Application::~Application() {
    qInstallMessageHandler(previousMessageHandler.exchange(nullptr));
}

} // namespace toolkit
