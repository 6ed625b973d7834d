// Helpers shared by the main module's tests.
#include "PalimboTestSupport.h"

#include "toolkit/Settings.h"
#include "toolkit/TestSupport.h"
#include "toolkit/TextPane.h"
#include "toolkit/UiLock.h"

#include "io/SourceStream.h"

#include "Subprocess.h"
#include "TemporaryFolder.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace palimbo::testing {

// Starts the program inside the test process, drives it and reads back its typescript, runs the
// built binary as a child process, and makes views straight from text. StartUpWith replaces the
// shared state behind State(); TypescriptText, TypescriptOnceExported and RunLocked go through
// that state's controller, so a start-up has to come before them. RunProgram and ViewOf do not use
// it.
std::string Fixture(const std::string& relativePath) {
    return std::string(PALIMBO_FIXTURES) + "/" + relativePath;
}

StartUpOutcome StartUpWith(const std::vector<std::string>& arguments,
                           const std::string& layoutDirectory) {
    ReleaseState();
    if (layoutDirectory.empty()) {
        unsetenv("PALIMBO");
    } else {
        setenv("PALIMBO", layoutDirectory.c_str(), 1);
    }
    SetFileArguments(arguments);
    CreateRepeater();
    const StartUpOutcome outcome = StartUp();
    // The variable belongs to the whole process, so it is cleared again to keep this layout out of
    // later tests. A value set before the call is not restored.
    unsetenv("PALIMBO");
    return outcome;
}

std::string LongProcedure(int count) {
    std::string lines = "/* @proc Long */\n";
    for (int line = 0; line < count; ++line) {
        lines += "    total = combine(total, values[" + std::to_string(line) + "]); // @" +
                 std::to_string(line % 50 + 1) + "\n";
    }
    return lines;
}

void ForgetSettings() {
    std::filesystem::remove_all(toolkit::Settings().fileName());
}

std::string TypescriptText() {
    return State().controller->typescript.text();
}

std::string TypescriptOnceExported(std::size_t before) {
    const auto ended = [before] {
        // Cutting at `before` keeps the message of an earlier export from ending the wait. An
        // index past the end of the text makes substr throw.
        const std::string said = TypescriptText().substr(before);
        return said.find("Exported the walk-through to ") != std::string::npos ||
               said.find("*** Error trying to write file ") != std::string::npos;
    };
    // The wait's result is not checked: after a timeout the caller gets whatever text was gained,
    // without an ending message.
    toolkit::testing::processEventsUntil(ended, std::chrono::seconds(30));
    return TypescriptText().substr(before);
}

std::string Entered(const View& view) {
    return view.pane->model().enteredProcedure().value_or("");
}

void RunLocked(void (*action)(toolkit::Form&)) {
    std::scoped_lock lock(toolkit::uiLock());
    action(*State().controller->form);
}

void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window->activateWindow();
    // A failed ASSERT returns from this function only: no key is sent, but the calling test runs
    // on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, modifiers);
}

ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, int timeoutMilliseconds) {
    // Qt's own warnings (about the offscreen platform, say) are not the program's messages.
    testsupport::EnvironmentChanges changes{{"QT_QPA_PLATFORM", "offscreen"},
                                            {"PALIMBO", std::nullopt},
                                            {"QT_LOGGING_RULES", "*=false"}};
    // Applied after the defaults, so a caller's entry replaces them. Only the first '=' splits:
    // "A=b=c" sets A to "b=c", and "A=" sets A to an empty string.
    for (const auto& entry : environment) {
        const auto separator = entry.find('=');
        if (separator == std::string::npos) {
            changes[entry] = std::nullopt;
        } else {
            changes[entry.substr(0, separator)] = entry.substr(separator + 1);
        }
    }
    const auto child = testsupport::runChild(PALIMBO_BINARY, arguments, changes,
                                             std::chrono::milliseconds(timeoutMilliseconds));
    ProgramRun run;
    run.standardError = child.standardError;
    run.terminatingSignal = child.terminatingSignal;
    // Otherwise exitStatus keeps its -1.
    if (child.exitedNormally) {
        run.exitStatus = child.exitStatus;
    }
    return run;
}

} // namespace palimbo::testing

namespace palimbo::testing {

namespace {

// Swallows a pane's complaints; the tests that care about them read the typescript instead.
class DiscardingWriter : public io::BaseWriter {
public:
    DiscardingWriter() : io::BaseWriter(100) {}
    void seek(Position) override { flush(); }
    void flush() override { markFlushed(); }
};

} // namespace

View ViewOf(const std::string& name, const std::string& text) {
    // Static, so the writer outlives this call, as the returned pane does.
    static DiscardingWriter discard;
    static const testsupport::TemporaryFolder directory("views");
    const auto path = directory / name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // opened for reading.
    std::ofstream(path, std::ios::binary) << text;
    auto stream = io::SourceStream::open(path.string());
    View view;
    view.name = name;
    view.pane = sourcepane::SourcePane::create(stream, discard, sourcepane::PaneSetting::Desktop,
                                               20, nullptr);
    std::filesystem::remove(path);
    return view;
}

ViewList ViewsOf(const std::vector<std::pair<std::string, std::string>>& filesInCommandLineOrder) {
    ViewList views;
    for (const auto& [name, text] : filesInCommandLineOrder) {
        // Inserting at the front reverses the order: a, b, c becomes c, b, a.
        views.insert(views.begin(), ViewOf(name, text));
    }
    return views;
}

} // namespace palimbo::testing
