// How the program ends when a library calls exit() under it, as Qt does when the display goes.
#include "PalimboTestSupport.h"

#include "sourcepane/pane/SourceView.h"
#include "toolkit/UiLock.h"
#include "toolkit/Window.h"

#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>

namespace palimbo {
namespace {

using testing::Fixture;
using testing::RunLocked;
using testing::StartUpWith;

// How the process is ended under the program: as Qt's X11 plugin ends it when the display goes
// (its warning, then exit(1) at once), or by a library that just calls exit(1).
enum class Ending { DisplayConnectionBreaks, LibraryCallsExit };
enum class Activity { Idle, Running };

struct LibraryExitCase {
    const char* title;
    Ending ending;
    Activity activity;
};

void PrintTo(const LibraryExitCase& input, std::ostream* output) {
    *output << input.title;
}

bool EveryPaneColoured() {
    std::scoped_lock lock(toolkit::uiLock());
    for (const auto& view : State().views) {
        const auto* widget = qobject_cast<const sourcepane::SourceView*>(view.pane->widget());
        if (widget == nullptr || widget->lineCount() == 0 || widget->syntaxIsPending()) {
            return false;
        }
    }
    return true;
}

bool RunHasShownARegion() {
    std::scoped_lock lock(toolkit::uiLock());
    return State().running && State().views.front().pane->model().highlightedRegion().has_value();
}

[[noreturn]] void EndAsAsked(Ending ending) {
    if (ending == Ending::DisplayConnectionBreaks) {
        // Word for word what Qt logs before it calls exit(1).
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    }
    std::exit(1);
}

// Shows the windows on a.c (Partition: regions 1 to 3, picked at start-up) and waits as the
// program does. From inside that wait's event loop, without uiLock, the process is ended: when
// the display breaks, at once, while the panes are probably still being coloured in the
// background; when a library calls exit(), once they are coloured. A Run, when asked for, is
// pressed first and under way with a region shown.
void ShowThenEnd(const LibraryExitCase& input) {
    if (StartUpWith({Fixture("startup/a.c")}) != StartUpOutcome::WindowsShown) {
        std::_Exit(3);
    }
    // A case that goes wrong must fail, not hang the test.
    QTimer::singleShot(60000, [] { std::_Exit(5); });
    const bool waitsForColours = input.ending == Ending::LibraryCallsExit;
    bool runPressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (waitsForColours && !EveryPaneColoured()) {
            return;
        }
        if (input.activity == Activity::Running) {
            if (!runPressed) {
                RunLocked(RunAction);
                runPressed = true;
            }
            if (!RunHasShownARegion()) {
                return;
            }
        }
        EndAsAsked(input.ending);
    });
    poll.start(5);
    toolkit::awaitDelete(*State().controller->form);
    std::_Exit(4); // the wait must not end before the process does
}

class LibraryExitTest : public ::testing::TestWithParam<LibraryExitCase> {};

// The process's statics are destroyed by exit() while the state and its widgets, timer and
// panes are still there: nothing may then crash, and the sanitizers must find nothing.
TEST_P(LibraryExitTest, EndsWithThatStatusNoSignalAndNoSanitizerReport) {
    // A child process started afresh, not forked from this one and its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShowThenEnd(GetParam()), ::testing::ExitedWithCode(1),
                ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error")));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LibraryExitTest,
    ::testing::Values(
        LibraryExitCase{"DisplayBreaksWhileIdle", Ending::DisplayConnectionBreaks, Activity::Idle},
        LibraryExitCase{"DisplayBreaksDuringARun", Ending::DisplayConnectionBreaks,
                        Activity::Running},
        LibraryExitCase{"LibraryExitsWhileIdle", Ending::LibraryCallsExit, Activity::Idle},
        LibraryExitCase{"LibraryExitsDuringARun", Ending::LibraryCallsExit, Activity::Running}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace palimbo
