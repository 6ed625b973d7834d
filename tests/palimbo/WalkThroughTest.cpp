// Picking, stepping, running, reparsing and exiting, driven through the program's state.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "sourcepane/pane/SourceView.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/Settings.h"
#include "toolkit/UiLock.h"
#include "toolkit/Window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

namespace palimbo {
namespace {

using testing::Entered;
using testing::Fixture;
using testing::ForgetSettings;
using testing::RunLocked;
using testing::StartUpWith;
using enum testing::WalkFixtureCell;
using testing::TypescriptText;
using Regions = std::vector<RegionNumber>;

// Records, for every pane, each region number the program asks it to show.
class RegionRecorder {
public:
    // Gives each pane now open an empty list and an observer that writes to it. A Reparse puts
    // fresh panes in place that carry no observer, so a test that looks at regions after one must
    // attach again, which also drops what was recorded before. The observers keep this recorder's
    // address, so it must outlive their last call; the fixture sees to that by releasing the state
    // in TearDown, before its members are destroyed.
    void attach() {
        shown_.assign(State().views.size(), {});
        for (std::size_t index = 0; index < State().views.size(); ++index) {
            State().views[index].pane->setRegionObserver(
                [this, index](RegionNumber region) { shown_[index].push_back(region); });
        }
    }
    // The index is that of State().views at the last attach. Since views has the file given last
    // at its front, 0 is second.py and 1 is first.c in the usual start. An index beyond the panes
    // throws, through at().
    const Regions& shown(std::size_t viewIndex) const { return shown_.at(viewIndex); }
    // Empties the lists but keeps one for each pane, so the observers' indices stay valid and
    // recording goes on.
    void forget() {
        for (auto& regions : shown_) {
            regions.clear();
        }
    }

private:
    std::vector<Regions> shown_;
};

// Starts the program afresh for each test on two small files, with the timer made too slow to
// matter, and drives it by calling its actions under uiLock. The program's state is reached
// through State() and outlives a test, so TearDown must release it before the next one starts up.
class WalkThroughTest : public ::testing::Test {
protected:
    // May be called again inside a test to play the program's next start, with the settings kept
    // so far. The assertion is in a void helper, so on a failure it leaves this function but not
    // the test that called it.
    void startWith(const std::vector<std::string>& files) {
        ASSERT_EQ(StartUpWith(files), StartUpOutcome::WindowsShown);
        // Keep the real timer from calling on its own; timer calls are made by the tests.
        State().repeater->initialise(std::chrono::hours(1), std::chrono::hours(1));
        // Comes last because the panes exist only once the program has started. What start-up's
        // own pick showed is therefore not in the record, and a test begins with empty lists.
        recorder.attach();
    }
    void SetUp() override { startWith({Fixture("walk/first.c"), Fixture("walk/second.py")}); }
    void TearDown() override { ReleaseState(); }

    // Reads the controller from State() at each call, so the answer is still right after a second
    // startWith in the same test.
    static toolkit::ListBrowser& browser() { return State().controller->procedures; }
    // Selecting a cell does not pick it: the action reads the selection and enters the name. That
    // is why one call here shows the procedure's first region exactly once.
    static void pick(int cell) {
        browser().selectOnly(cell);
        RunLocked(PickAction);
    }
    // Makes by hand the call that the repeater makes when a period is over, on the test's own
    // thread and with uiLock held. With the hour set in startWith, these are the calls that move a
    // run, so a test can stop between any two of them.
    static void timerCall() {
        std::scoped_lock lock(toolkit::uiLock());
        TimerStep(*State().repeater);
    }
    // Copies the state's list into the recorder's type, so that both can be compared with the same
    // literals.
    static Regions remaining() {
        return Regions(State().remainingRegions.begin(), State().remainingRegions.end());
    }

    RegionRecorder recorder;
};

TEST_F(WalkThroughTest, StartUpListsTheMergedNamesAndPicksTheFirst) {
    EXPECT_EQ(State().names, (NameList{"Empty", "Pair", "Single", "Walk"}));
    ASSERT_EQ(browser().count(), 4);
    EXPECT_EQ(browser().value(3), "Walk");
    EXPECT_EQ(browser().firstSelected(), 0);
    EXPECT_EQ(State().currentProcedure, "Empty");
    for (const auto& view : State().views) {
        EXPECT_EQ(Entered(view), "Empty");
    }
    // Empty stands in first.c alone. It is listed all the same, since the names are the union over
    // the files, and the typescript names the file that lacks it.
    EXPECT_NE(TypescriptText().find("procedure annotation Empty not in file " +
                                    Fixture("walk/second.py") + "\n"),
              std::string::npos);
}

// A walk-through starts at its first step: the pick shows region 3 (of 3, 5, 9) in every pane,
// also the one whose file lacks it, and the first Step goes on to 5.
TEST_F(WalkThroughTest, PickEntersTheNameInEveryPaneAndShowsItsFirstRegion) {
    pick(WalkCell);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    for (const auto& view : State().views) {
        EXPECT_EQ(Entered(view), "Walk");
    }
    EXPECT_EQ(recorder.shown(0), (Regions{3}));
    EXPECT_EQ(recorder.shown(1), (Regions{3}));
    EXPECT_EQ(State().views[1].pane->model().highlightedRegion(), 3u);
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(0), (Regions{3, 5}));
}

TEST_F(WalkThroughTest, AClickOnANameEntersItInEveryPane) {
    auto* list = qobject_cast<QListView*>(browser().widget());
    ASSERT_NE(list, nullptr);
    // visualRect answers in the viewport's coordinates, so the click must be sent to the viewport
    // and not to the list itself. No action is called here: the click alone has to bring the pick
    // about.
    const QRect cell = list->visualRect(list->model()->index(WalkCell, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(State().currentProcedure, "Walk");
    for (const auto& view : State().views) {
        EXPECT_EQ(Entered(view), "Walk");
    }
    EXPECT_EQ(remaining(), (Regions{5, 9}));
}

// Pressing on one name, dragging across others and releasing on a last one leaves that last
// name chosen in the browser; the panes must show it too, so Step walks what the browser shows.
TEST_F(WalkThroughTest, APressDragAndReleaseEntersTheNameReleasedOn) {
    auto* list = qobject_cast<QListView*>(browser().widget());
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const auto centreOf = [list](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    // The press lands on Pair and the pointer crosses Single before it is released on Walk, so the
    // list's selection may change several times before the gesture is over.
    QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(PairCell));
    QTest::mouseMove(viewport, centreOf(SingleCell));
    QTest::mouseMove(viewport, centreOf(WalkCell));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(WalkCell));

    EXPECT_EQ(browser().firstSelected(), WalkCell);
    EXPECT_EQ(State().currentProcedure, "Walk");
    for (const auto& view : State().views) {
        EXPECT_EQ(Entered(view), "Walk");
    }
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    // The record of 3 and 5 also shows that Walk was the one name picked: a pick of Pair on the
    // way would have added its region 1, and one of Single its region 7.
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(0), (Regions{3, 5}));
}

// Single is in first.c but not in second.py, whose pane is views[0]. That pane must still hold the
// name and know that its file lacks it, so that all panes stand at the same procedure. Nothing
// remains because the pick has already shown Single's one region.
TEST_F(WalkThroughTest, PickEntersAlsoAPaneWhoseFileLacksTheProcedure) {
    pick(SingleCell);
    EXPECT_EQ(Entered(State().views[0]), "Single");
    EXPECT_TRUE(State().views[0].pane->model().enteredProcedureIsMissing());
    EXPECT_TRUE(remaining().empty());
}

// The pick shows 3 and leaves 5 and 9. Presses one and two show those, the third finds nothing
// left, refills the list and shows 3 again, and so on: seven regions from one pick and six
// presses.
TEST_F(WalkThroughTest, StepsGoThroughTheRegionsAndStartOverAfterTheLast) {
    pick(WalkCell);
    for (int press = 0; press < 6; ++press) {
        RunLocked(StepAction);
    }
    const Regions expected{3, 5, 9, 3, 5, 9, 3};
    EXPECT_EQ(recorder.shown(0), expected);
    EXPECT_EQ(recorder.shown(1), expected);
}

// The steps walk the union of the files' regions, 1, 2 and 4 for Pair, and not the list of one
// file. A pane is therefore also asked for a region that its own file does not have, which keeps
// the panes in step with one another.
TEST_F(WalkThroughTest, StepsOverPanesThatDisagreeShowTheUnionInEveryPane) {
    pick(PairCell);
    for (int press = 0; press < 5; ++press) {
        RunLocked(StepAction);
    }
    const Regions expected{1, 2, 4, 1, 2, 4};
    EXPECT_EQ(recorder.shown(0), expected);
    EXPECT_EQ(recorder.shown(1), expected);
}

// After the pick nothing remains, so a Step refills the list with 7 and uses it up at once. The
// pick and two Steps give three showings of the same region.
TEST_F(WalkThroughTest, ASingleRegionIsShownByThePickAndByEveryStep) {
    pick(SingleCell);
    RunLocked(StepAction);
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(1), (Regions{7, 7, 7}));
}

// With no cell selected the pick still ends a run, but enters nothing. Since Run itself shows no
// region and no timer call has been made, 5 and 9 are left just as the pick of Walk left them.
TEST_F(WalkThroughTest, APickWithNoCellSelectedStopsARunAndTouchesNothingElse) {
    pick(WalkCell);
    RunLocked(RunAction);
    ASSERT_TRUE(State().running);
    browser().selectNone();
    RunLocked(PickAction);
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    EXPECT_EQ(Entered(State().views[0]), "Walk");
}

// --- The walk-through's states and every transition between them -------------------------

enum class Walk { Idle, Ready, Spent, Running, Ending, IdleEnding };
// The order of the enumerators matters: Describe uses their values as indices into its array of
// names. The same holds for Start and Walk.
enum class Event { PickWalk, PickNothing, Step, Run, TimerCall, Back, Home, End };

// Where a transition starts: a state, and where in the procedure the walk stands in it. Walk's
// regions are 3, 5, 9; Single's 7; Empty has none.
enum class Start {
    Idle,
    ReadyAtFirst,        // Walk picked: 3 shown, 5 and 9 to go
    ReadyLater,          // then a Step: 5 shown, 9 to go
    Spent,               // Single picked: 7 shown, nothing to go
    SpentAtLast,         // Walk stepped to its last region, 9
    SpentWithoutRegions, // Empty picked
    Running,             // Walk picked and Run pressed, before the timer's first call
    RunningLater,        // and one timer call: 5 shown
    RunningAfterRefill,  // Run pressed at Walk's last region: 3, 5, 9 to go, 9 still shown
    Ending,              // Empty picked and Run pressed
    EndingAtLast,        // Walk run to its last region, the run not ended yet
    IdleEnding           // Run pressed with nothing picked
};

// One row of the state table: the event, caused in the given start, must lead to the given state
// and leave exactly these traces. What was shown on the way to the start is not counted, since
// reach clears the record at its end.
struct Transition {
    Event event;
    Start from;
    Walk to;
    Regions shown;     // what every pane was asked to show
    Regions remaining; // remainingRegions afterwards
    std::size_t step;  // the step shown afterwards (CurrentStep), 0 for none
};

// Makes the test's name from its row, so a failing transition can be read from the name: a Step
// from ReadyLater to Spent is StepFromReadyLaterToSpent. The three arrays must follow their
// enumerations in order and length. GoogleTest wants the names unique within the suite, which
// holds as long as no pair of event and start is listed twice.
std::string Describe(const ::testing::TestParamInfo<Transition>& info) {
    const char* events[] = {"PickWalk",  "PickNothing", "Step", "Run",
                            "TimerCall", "Back",        "Home", "End"};
    const char* starts[] = {"Idle",    "ReadyAtFirst", "ReadyLater",
                            "Spent",   "SpentAtLast",  "SpentWithoutRegions",
                            "Running", "RunningLater", "RunningAfterRefill",
                            "Ending",  "EndingAtLast", "IdleEnding"};
    const char* states[] = {"Idle", "Ready", "Spent", "Running", "Ending", "IdleEnding"};
    return std::string(events[static_cast<int>(info.param.event)]) + "From" +
           starts[static_cast<int>(info.param.from)] + "To" +
           states[static_cast<int>(info.param.to)];
}

// Adds the table's row to the walk-through fixture. reach brings the program into the start, cause
// makes the event happen, and current reads back which state the program is in.
class TransitionTest : public WalkThroughTest, public ::testing::WithParamInterface<Transition> {
protected:
    // Many starts are built on others: EndingAtLast goes through RunningLater, and that through
    // Running. Traced, Walk is picked (3 shown), Run is pressed, the first timer call shows 5 and
    // the second shows 9, which leaves the run on with nothing to go.
    void reach(Start start) {
        switch (start) {
        // Start-up has already picked the first procedure, so the pick is undone in the state
        // itself. The three fields belong together: regions left without a procedure would make
        // the state something other than Idle.
        case Start::Idle:
            State().currentProcedure.reset();
            State().procedureRegions.clear();
            State().remainingRegions.clear();
            break;
        case Start::ReadyAtFirst:
            pick(WalkCell);
            break;
        case Start::ReadyLater:
            pick(WalkCell);
            RunLocked(StepAction);
            break;
        case Start::Spent:
            pick(SingleCell);
            break;
        case Start::SpentAtLast:
            reach(Start::ReadyLater);
            RunLocked(StepAction);
            break;
        case Start::SpentWithoutRegions:
            pick(EmptyCell);
            break;
        case Start::Running:
            pick(WalkCell);
            RunLocked(RunAction);
            break;
        case Start::RunningLater:
            reach(Start::Running);
            timerCall();
            break;
        // Run finds nothing left after region 9 and refills the list with 3, 5 and 9, but shows
        // nothing yet. So 9 is still on the panes, as step 3, while a whole pass is waiting.
        case Start::RunningAfterRefill:
            reach(Start::SpentAtLast);
            RunLocked(RunAction);
            break;
        case Start::Ending:
            pick(EmptyCell);
            RunLocked(RunAction);
            break;
        case Start::EndingAtLast:
            reach(Start::RunningLater);
            timerCall();
            break;
        case Start::IdleEnding:
            reach(Start::Idle);
            RunLocked(RunAction);
            break;
        }
        // Must be the last step. A start that goes through another clears the record there too,
        // but its own actions after that may show regions that do not belong to the event under
        // test.
        recorder.forget();
    }

    // Several starts share one state and differ in where the walk stands within it. The test
    // compares this with current() before it causes the event, so a start that was not reached is
    // reported as such and not as a wrong transition.
    static Walk stateOf(Start start) {
        switch (start) {
        case Start::Idle:
            return Walk::Idle;
        case Start::ReadyAtFirst:
        case Start::ReadyLater:
            return Walk::Ready;
        case Start::Spent:
        case Start::SpentAtLast:
        case Start::SpentWithoutRegions:
            return Walk::Spent;
        case Start::Running:
        case Start::RunningLater:
        case Start::RunningAfterRefill:
            return Walk::Running;
        case Start::Ending:
        case Start::EndingAtLast:
            return Walk::Ending;
        case Start::IdleEnding:
            return Walk::IdleEnding;
        }
        return Walk::Idle;
    }

    static void cause(Event event) {
        switch (event) {
        case Event::PickWalk:
            pick(WalkCell);
            break;
        // The selection has to be removed first, because it is the selection that the action looks
        // at to decide whether there is anything to enter.
        case Event::PickNothing:
            browser().selectNone();
            RunLocked(PickAction);
            break;
        case Event::Step:
            RunLocked(StepAction);
            break;
        case Event::Run:
            RunLocked(RunAction);
            break;
        case Event::TimerCall:
            timerCall();
            break;
        case Event::Back:
            RunLocked(BackAction);
            break;
        case Event::Home:
            RunLocked(HomeAction);
            break;
        case Event::End:
            RunLocked(EndAction);
            break;
        }
    }

    // Derives the state from three facts: whether a run is on, whether a procedure is picked and
    // whether regions remain. Stopped with 9 to go is Ready and stopped with nothing to go is
    // Spent; with the run on, the same two are Running and Ending. Without a procedure, nothing to
    // go gives Idle when stopped and IdleEnding when running.
    static Walk current() {
        const bool picked = State().currentProcedure.has_value();
        const bool regionsLeft = !State().remainingRegions.empty();
        // The running flag and the timer must change together. A flag without a timer would be a
        // run that never moves, and a timer without the flag would go on calling after a stop.
        EXPECT_EQ(State().running, State().repeater->isStarted());
        if (State().running) {
            if (!regionsLeft) {
                return picked ? Walk::Ending : Walk::IdleEnding;
            }
            return Walk::Running;
        }
        if (!picked) {
            return Walk::Idle;
        }
        return regionsLeft ? Walk::Ready : Walk::Spent;
    }
};

TEST_P(TransitionTest, LeadsToTheExpectedStateShowingTheExpectedRegions) {
    reach(GetParam().from);
    // Stops the test here if the start was not reached, since the checks below would then say
    // nothing about the event.
    ASSERT_EQ(current(), stateOf(GetParam().from));
    cause(GetParam().event);
    EXPECT_EQ(current(), GetParam().to);
    EXPECT_EQ(recorder.shown(0), GetParam().shown);
    EXPECT_EQ(recorder.shown(1), GetParam().shown);
    EXPECT_EQ(remaining(), GetParam().remaining);
    std::scoped_lock lock(toolkit::uiLock());
    const auto step = CurrentStep();
    // The table writes 0 where there is no step to show, as with Empty or with nothing picked;
    // steps themselves count from 1.
    EXPECT_EQ(step ? step->step : 0, GetParam().step);
}

using S = Start;
using W = Walk;
using E = Event;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StateTable, TransitionTest,
    ::testing::Values(
        // A pick from any state enters the procedure, shows its first region and leaves the
        // walk stopped.
        Transition{E::PickWalk, S::Idle, W::Ready, {3}, {5, 9}, 1},
        Transition{E::PickWalk, S::Spent, W::Ready, {3}, {5, 9}, 1},
        Transition{E::PickWalk, S::Running, W::Ready, {3}, {5, 9}, 1},
        Transition{E::PickWalk, S::Ending, W::Ready, {3}, {5, 9}, 1},
        Transition{E::PickNothing, S::Running, W::Ready, {}, {5, 9}, 1},
        Transition{E::PickNothing, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::PickNothing, S::IdleEnding, W::Idle, {}, {}, 0},
        Transition{E::PickNothing, S::Idle, W::Idle, {}, {}, 0},
        Transition{E::PickNothing, S::ReadyAtFirst, W::Ready, {}, {5, 9}, 1},
        Transition{E::PickNothing, S::Spent, W::Spent, {}, {}, 1},
        // Step.
        Transition{E::Step, S::Idle, W::Idle, {}, {}, 0},
        Transition{E::Step, S::ReadyAtFirst, W::Ready, {5}, {9}, 2},
        Transition{E::Step, S::ReadyLater, W::Spent, {9}, {}, 3},
        Transition{E::Step, S::Spent, W::Spent, {7}, {}, 1},
        Transition{E::Step, S::SpentAtLast, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Step, S::Running, W::Ready, {5}, {9}, 2},
        Transition{E::Step, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::Step, S::EndingAtLast, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Step, S::IdleEnding, W::Idle, {}, {}, 0},
        // Run toggles.
        Transition{E::Run, S::Idle, W::IdleEnding, {}, {}, 0},
        Transition{E::Run, S::ReadyAtFirst, W::Running, {}, {5, 9}, 1},
        Transition{E::Run, S::Spent, W::Running, {}, {7}, 1},
        Transition{E::Run, S::SpentAtLast, W::Running, {}, {3, 5, 9}, 3},
        Transition{E::Run, S::Running, W::Ready, {}, {5, 9}, 1},
        Transition{E::Run, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::Run, S::IdleEnding, W::Idle, {}, {}, 0},
        // The timer.
        Transition{E::TimerCall, S::Running, W::Running, {5}, {9}, 2},
        Transition{E::TimerCall, S::RunningAfterRefill, W::Running, {3}, {5, 9}, 1},
        Transition{E::TimerCall, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::TimerCall, S::EndingAtLast, W::Spent, {}, {}, 3},
        Transition{E::TimerCall, S::IdleEnding, W::Idle, {}, {}, 0},
        // Back stops a run, then shows the region before in this pass; the one it left comes
        // next. At the first region of a pass, or with nothing to show, nothing more.
        Transition{E::Back, S::Idle, W::Idle, {}, {}, 0},
        Transition{E::Back, S::ReadyAtFirst, W::Ready, {}, {5, 9}, 1},
        Transition{E::Back, S::ReadyLater, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Back, S::Spent, W::Spent, {}, {}, 1},
        Transition{E::Back, S::SpentAtLast, W::Ready, {5}, {9}, 2},
        Transition{E::Back, S::SpentWithoutRegions, W::Spent, {}, {}, 0},
        Transition{E::Back, S::Running, W::Ready, {}, {5, 9}, 1},
        Transition{E::Back, S::RunningLater, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Back, S::RunningAfterRefill, W::Ready, {5}, {9}, 2},
        Transition{E::Back, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::Back, S::EndingAtLast, W::Ready, {5}, {9}, 2},
        Transition{E::Back, S::IdleEnding, W::Idle, {}, {}, 0},
        // Home stops a run, then shows the first region, as a pick does.
        Transition{E::Home, S::Idle, W::Idle, {}, {}, 0},
        Transition{E::Home, S::ReadyAtFirst, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::ReadyLater, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::Spent, W::Spent, {7}, {}, 1},
        Transition{E::Home, S::SpentAtLast, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::SpentWithoutRegions, W::Spent, {}, {}, 0},
        Transition{E::Home, S::Running, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::RunningLater, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::RunningAfterRefill, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::Home, S::EndingAtLast, W::Ready, {3}, {5, 9}, 1},
        Transition{E::Home, S::IdleEnding, W::Idle, {}, {}, 0},
        // End stops a run, then shows the last region; nothing remains, so Step starts over.
        Transition{E::End, S::Idle, W::Idle, {}, {}, 0},
        Transition{E::End, S::ReadyAtFirst, W::Spent, {9}, {}, 3},
        Transition{E::End, S::ReadyLater, W::Spent, {9}, {}, 3},
        Transition{E::End, S::Spent, W::Spent, {7}, {}, 1},
        Transition{E::End, S::SpentAtLast, W::Spent, {9}, {}, 3},
        Transition{E::End, S::SpentWithoutRegions, W::Spent, {}, {}, 0},
        Transition{E::End, S::Running, W::Spent, {9}, {}, 3},
        Transition{E::End, S::RunningLater, W::Spent, {9}, {}, 3},
        Transition{E::End, S::RunningAfterRefill, W::Spent, {9}, {}, 3},
        Transition{E::End, S::Ending, W::Spent, {}, {}, 0},
        Transition{E::End, S::EndingAtLast, W::Spent, {9}, {}, 3},
        Transition{E::End, S::IdleEnding, W::Idle, {}, {}, 0}),
    Describe);
// clang-format on

TEST_F(WalkThroughTest, TheLastTimerCallEndsTheRunAndTheNextRunStartsOver) {
    // The pick shows 3, and the first two timer calls show 5 and 9. The run is still on then; it
    // takes a third call, which shows nothing, to end it, so the last region also gets its full
    // period. The second Run refills the list, and its first call shows 3 again.
    pick(WalkCell);
    RunLocked(RunAction);
    timerCall();
    timerCall();
    EXPECT_TRUE(State().running);
    timerCall();
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
    RunLocked(RunAction);
    timerCall();
    EXPECT_EQ(recorder.shown(0), (Regions{3, 5, 9, 3}));
}

TEST_F(WalkThroughTest, StepFromSpentWithoutRegionsShowsNothing) {
    pick(EmptyCell);
    RunLocked(StepAction);
    EXPECT_TRUE(recorder.shown(0).empty());
    EXPECT_EQ(State().currentProcedure, "Empty");
}

// --- Where the walk stands ------------------------------------------------------------------

class PositionTest : public WalkThroughTest {
protected:
    static std::string positionLine() { return State().controller->position->text(); }
    // Looks at the button itself and not at State().running, so that the tests can tell when what
    // the presenter sees and what the program does drift apart.
    static bool runLooksPressed() {
        return qobject_cast<QAbstractButton*>(State().controller->run.widget())->isChecked();
    }
    // The end of each pane's header, after the procedure: "step 1 of 3 — region 3, line 3".
    static std::vector<std::string> headerEnds() {
        // Returns one text for each pane in the order of views, second.py first. It works for
        // headers that have Walk entered; for a header without that part the whole text is
        // returned, so that a failed comparison shows what stood there instead.
        std::vector<std::string> ends;
        for (const auto& view : State().views) {
            const std::string header = view.pane->model().headerText();
            const std::string entered = " \u2014 Walk \u2014 ";
            const auto found = header.find(entered);
            ends.push_back(found == std::string::npos ? header
                                                      : header.substr(found + entered.size()));
        }
        return ends;
    }
};

// The controller's line and every pane say the step in the union, whatever numbers the regions
// have, and that the next Step starts over after the last; second.py, which lacks regions 3 and
// 9, still counts the steps.
TEST_F(PositionTest, TheLineAndEveryPaneSayWhereTheWalkStands) {
    const std::string last = " \u2014 last; Step starts over";
    pick(WalkCell);
    EXPECT_EQ(positionLine(), "step 1 of 3");
    EXPECT_EQ(headerEnds(), (std::vector<std::string>{"step 1 of 3 \u2014 no region 3 in this file",
                                                      "step 1 of 3 \u2014 region 3, lines 3, 6"}));
    RunLocked(StepAction);
    EXPECT_EQ(positionLine(), "step 2 of 3");
    EXPECT_EQ(headerEnds()[0], "step 2 of 3 \u2014 region 5, line 7");
    RunLocked(StepAction);
    EXPECT_EQ(positionLine(), "step 3 of 3" + last);
    EXPECT_EQ(headerEnds()[1], "step 3 of 3" + last + " \u2014 region 9, line 5");
    RunLocked(StepAction);
    EXPECT_EQ(positionLine(), "step 1 of 3");
    // End goes to step 3 and uses up the pass, and Back then returns to step 2. The line must
    // follow moves in both directions, not just Steps.
    RunLocked(EndAction);
    RunLocked(BackAction);
    EXPECT_EQ(positionLine(), "step 2 of 3");
    // The window titles stay as they are.
    EXPECT_EQ(State().controller->form->widget()->windowTitle(), "Palimbo Controller");
    EXPECT_EQ(State().viewsFrame->widget()->windowTitle(), "Palimbo Code Views");
}

TEST_F(PositionTest, ARunLooksPressedAndSaysSoUntilItStopsWhateverStopsIt) {
    pick(WalkCell);
    EXPECT_FALSE(runLooksPressed());
    // The line gives the period kept in the state, 400 ms unless changed, and not the hour that
    // startWith gave the repeater, so the text can be checked without a real timer at work.
    const std::string running = " \u2014 running, 0.4 s a step";
    // Each of these must end the run by its own path. Home comes first in every round because the
    // action before may have left the walk elsewhere, as End leaves it at step 3, while the text
    // expected below is that of step 1.
    for (void (*stop)(toolkit::Form&) :
         {RunAction, StepAction, BackAction, HomeAction, EndAction, PickAction, ReparseAction}) {
        RunLocked(HomeAction);
        RunLocked(RunAction);
        EXPECT_TRUE(runLooksPressed());
        EXPECT_EQ(positionLine(), "step 1 of 3" + running);
        RunLocked(stop);
        EXPECT_FALSE(runLooksPressed());
        EXPECT_EQ(positionLine().find("running"), std::string::npos) << positionLine();
    }
    // A press of the button itself toggles it, and the run says what it shows.
    auto* run = qobject_cast<QAbstractButton*>(State().controller->run.widget());
    // Qt flips a checkable button by itself when it is clicked. The action must therefore set the
    // button to match the run and not flip it a second time, or a click would leave it looking the
    // opposite of what the program does.
    run->click();
    EXPECT_TRUE(State().running);
    EXPECT_TRUE(runLooksPressed());
    run->click();
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(runLooksPressed());
}

TEST_F(PositionTest, TheLastTimerCallOfARunLetsTheButtonUp) {
    pick(WalkCell);
    RunLocked(RunAction);
    timerCall();
    timerCall();
    EXPECT_TRUE(runLooksPressed());
    EXPECT_EQ(positionLine(), "step 3 of 3 \u2014 last; Step starts over \u2014 running, 0.4 s "
                              "a step");
    // The third call shows no region and just ends the run: the line loses its words about running
    // but keeps step 3, and the button comes up although nobody pressed it.
    timerCall();
    EXPECT_FALSE(runLooksPressed());
    EXPECT_EQ(positionLine(), "step 3 of 3 \u2014 last; Step starts over");
}

TEST_F(PositionTest, WithoutRegionsOrAProcedureTheLineSaysSo) {
    pick(EmptyCell);
    EXPECT_EQ(positionLine(), "no regions to step through");
    RunLocked(RunAction);
    // A procedure without regions can still be run. The run lasts until the first timer call finds
    // nothing to show, so for that moment the line says both things.
    EXPECT_EQ(positionLine(), "no regions to step through \u2014 running, 0.4 s a step");
    timerCall();
    State().currentProcedure.reset();
    State().procedureRegions.clear();
    // Changing the state by hand does not write the line anew, so an action is needed here. With
    // nothing picked the Step shows no region, and it leaves the line empty.
    RunLocked(StepAction);
    EXPECT_EQ(positionLine(), "");
}

// --- The speed of a run --------------------------------------------------------------------

// The period is the user's, kept in the test binary's own settings folder; each test starts
// without one and leaves none.
class RunSpeedTest : public WalkThroughTest {
protected:
    void SetUp() override {
        // Must come before the start-up, which reads the kept period: a period left by another
        // test would otherwise be this test's first one.
        ForgetSettings();
        WalkThroughTest::SetUp();
    }
    void TearDown() override {
        WalkThroughTest::TearDown();
        ForgetSettings();
    }
    // Changes the speed directly, without a key, so the lock that such a change is made under has
    // to be taken here.
    static void change(SpeedChange speedChange) {
        std::scoped_lock lock(toolkit::uiLock());
        ChangeRunSpeed(speedChange);
    }
    static long long period() { return State().runPeriod.count(); }
};

// Slower doubles and Faster halves. From 400 four presses reach 6400, where the fifth and sixth
// change nothing; six presses back reach 100, where the last two change nothing. A press at a
// bound keeps the period as it is and does not wrap round.
TEST_F(RunSpeedTest, BracketsHalveAndDoubleThePeriodWithinItsBoundsAndItIsKept) {
    EXPECT_EQ(period(), 400);
    std::vector<long long> periods;
    for (int press = 0; press < 6; ++press) {
        change(SpeedChange::Slower);
        periods.push_back(period());
    }
    for (int press = 0; press < 8; ++press) {
        change(SpeedChange::Faster);
        periods.push_back(period());
    }
    EXPECT_EQ(periods, (std::vector<long long>{800, 1600, 3200, 6400, 6400, 6400, 3200, 1600, 800,
                                               400, 200, 100, 100, 100}));
    // One press from the lower bound, 100, gives 200. That differs from the default of 400, so
    // finding 200 after the new start shows that it was read from the settings.
    change(SpeedChange::Slower);
    EXPECT_EQ(toolkit::Settings().integer("run/periodMilliseconds"), 200);
    // The next run of the program starts with it.
    ASSERT_EQ(testing::StartUpWith({Fixture("walk/first.c")}), StartUpOutcome::WindowsShown);
    EXPECT_EQ(period(), 200);
}

TEST_F(RunSpeedTest, TheLineSaysThePeriodOfTheRunUnderWay) {
    pick(WalkCell);
    RunLocked(RunAction);
    change(SpeedChange::Slower);
    EXPECT_EQ(State().controller->position->text(), "step 1 of 3 \u2014 running, 0.8 s a step");
    EXPECT_TRUE(State().running) << "a change of speed stopped the run";
    // The period is at 800 ms by now, and two more doublings make it 3200, which the line gives in
    // seconds with one decimal. The run is never stopped for it.
    change(SpeedChange::Slower);
    change(SpeedChange::Slower);
    EXPECT_EQ(State().controller->position->text(), "step 1 of 3 \u2014 running, 3.2 s a step");
}

// What was kept by another version, or by hand, is used only when it is a period [ and ] could
// reach between their bounds.
TEST_F(RunSpeedTest, AKeptPeriodOutsideTheBoundsGivesTheDefault) {
    // Both bounds belong to the range: 100 and 6400 are used, while 99 and 6401 give the default
    // of 400. A value in between need not be one that doubling or halving 400 gives, as 1000
    // shows. Text that is no number also gives the default.
    for (const auto& [kept, used] : std::vector<std::pair<std::string, long long>>{{"6400", 6400},
                                                                                   {"100", 100},
                                                                                   {"1000", 1000},
                                                                                   {"99", 400},
                                                                                   {"6401", 400},
                                                                                   {"-800", 400},
                                                                                   {"fast", 400},
                                                                                   {"", 400}}) {
        toolkit::Settings().setText("run/periodMilliseconds", kept);
        EXPECT_EQ(ReadRunPeriod().count(), used) << kept;
    }
}

TEST_F(RunSpeedTest, APeriodThatCannotBeKeptIsStillUsedAndTheTypescriptSaysWhy) {
    // A folder where the settings file should be: nothing can be written there, by root either.
    const std::string file = toolkit::Settings().fileName();
    // Makes a directory at the very path of the settings file, parents included, so that writing
    // the file has to fail whatever the user's rights are.
    std::filesystem::create_directories(file);
    change(SpeedChange::Slower);
    EXPECT_EQ(period(), 800);
    EXPECT_NE(TypescriptText().find("*** The time Run takes a step is used but not kept: "),
              std::string::npos)
        << TypescriptText();
    EXPECT_NE(TypescriptText().find(file), std::string::npos);
}

// --- The real timer --------------------------------------------------------------------------

class RealTimerTest : public WalkThroughTest {
protected:
    void SetUp() override {
        WalkThroughTest::SetUp();
        // Replaces the hour set by the base SetUp, so it must come after it: the first call is
        // made at once when Run is pressed, and the following ones 400 ms apart.
        State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(400));
    }
    // Waits, without holding the lock, until `done` holds or `limit` passes.
    template <typename Predicate>
    static bool waitFor(Predicate done, std::chrono::milliseconds limit) {
        // Takes uiLock for one look at a time and lets it go while it sleeps, since the timer's
        // thread needs it to make a step; holding it throughout would keep the awaited change from
        // ever happening. The condition is called with the lock held and may read the state and
        // the record. Once this has returned the lock is free again, so a run may already have
        // moved on.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::scoped_lock lock(toolkit::uiLock());
                if (done()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(RealTimerTest, RunShowsTheFirstRegionAtOnceTheNextAfterAPeriodThenEnds) {
    using std::chrono::milliseconds;
    pick(WalkCell);
    // Drops the 3 that the pick showed, so that the number of regions recorded is the number of
    // timer calls that showed one.
    recorder.forget();
    const auto pressed = std::chrono::steady_clock::now();
    RunLocked(RunAction);
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 1; }, milliseconds(2000)));
    const auto first = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 2; }, milliseconds(2000)));
    const auto second = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(waitFor([&] { return !State().running; }, milliseconds(2000)));
    const auto ended = std::chrono::steady_clock::now() - pressed;

    // The pick left 5 and 9. The call at about 0 ms shows 5, the one at 400 ms shows 9, and the
    // one at 800 ms ends the run, which is why a run over two regions lasts two periods.
    EXPECT_EQ(recorder.shown(0), (Regions{5, 9}));
    EXPECT_EQ(recorder.shown(1), (Regions{5, 9}));
    // Generous bounds: the exact timing is measured by the benchmarks.
    EXPECT_LT(first, milliseconds(300));
    // The lower bound is what proves the wait between two regions: a timer that ignored its period
    // would show 9 well before 300 ms.
    EXPECT_GT(second, milliseconds(300));
    EXPECT_LT(second, milliseconds(1000));
    EXPECT_GT(ended, milliseconds(700));
    EXPECT_LT(ended, milliseconds(1800));
    EXPECT_FALSE(State().repeater->isStarted());
}

TEST_F(RealTimerTest, AStepDuringARunStopsItAndShowsExactlyOneRegion) {
    pick(WalkCell);
    recorder.forget();
    RunLocked(RunAction);
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 1; }, std::chrono::seconds(2)));
    // The run has shown 5, so this Step ends it and shows 9, the region the run would have come to
    // next.
    RunLocked(StepAction);
    EXPECT_FALSE(State().running);
    // Longer than two periods of 400 ms, so a timer call that survived the stop would have had
    // time to add a region to the record.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    std::scoped_lock lock(toolkit::uiLock());
    EXPECT_EQ(recorder.shown(0), (Regions{5, 9}));
    EXPECT_EQ(State().currentProcedure, "Walk");
}

// Random presses from the GUI thread while the timer runs. Whatever stopped which run, a stopped
// run shows nothing more (a region while stopped comes only from a Step), and every pane sees the
// regions in the walk's order, none skipped.
TEST_F(RealTimerTest, RandomActionsDuringRunsNeverShowAStaleOrSkippedRegion) {
    State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(1));
    pick(WalkCell);
    // The markers are negative so that they can stand in one log with region numbers: any entry of
    // 0 or more is a region.
    constexpr long long stepPressed = -1; // a Step or a pick, which show a region when stopped
    constexpr long long stopped = -2;
    constexpr long long started = -3;
    std::vector<long long> log; // regions and markers, in order; written under uiLock
    // Takes the place of the recorder's observer on this pane, so its regions go to the log alone.
    // The log is a local of the test, so no region may be shown in this pane once the test body
    // has ended; the pick at the end stops the last run for that.
    State().views[0].pane->setRegionObserver(
        [&log](RegionNumber region) { log.push_back(region); });
    recorder.forget();

    // Marker, action and outcome are written under one hold of uiLock, so a timer step falls
    // wholly before or after a press and the log has the true order. A Step that interrupts a run
    // at region 5 gives: started, 5, stepPressed, 9, stopped. The action is called directly
    // because the lock is already held here.
    auto press = [&](auto action, bool isStep) {
        std::scoped_lock lock(toolkit::uiLock());
        if (isStep) {
            log.push_back(stepPressed);
        }
        action(*State().controller->form);
        log.push_back(State().running ? started : stopped);
    };
    // A small generator with a fixed seed, so the sequence of presses is the same in each run of
    // the test and only their timing against the timer differs. The upper bits are used because
    // the low bits of such a generator repeat quickly, and unsigned overflow is defined to wrap.
    std::uint32_t seed = 12345;
    auto nextRandom = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 100;
    };
    // Of the numbers 0 to 99, those below 50 press Run, 50 to 74 Step and 75 to 84 pick; the rest
    // press nothing and leave the walk alone for a round.
    for (int round = 0; round < 500; ++round) {
        const auto choice = nextRandom();
        if (choice < 50) {
            press(RunAction, false);
        } else if (choice < 75) {
            press(StepAction, true);
        } else if (choice < 85) {
            browser().selectOnly(WalkCell);
            press(PickAction, true);
        }
        // Between 0 and 1.9 ms in steps of 0.1 ms. With a period of 1 ms, a press can come before
        // a timer call, between two calls or while one is waiting for the lock.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (nextRandom() % 20)));
    }
    // A pick ends whatever run is on, so the log closes with a stop. The 50 ms after it are many
    // periods long: a call left over from a stopped run would still get into the log and be found
    // below.
    press(PickAction, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::scoped_lock lock(toolkit::uiLock());
    EXPECT_FALSE(State().running);
    // The log is replayed from the state the first pick left, a stopped walk. Each marker says
    // whether the run is on from there, so a region can be judged by what was true when it was
    // shown.
    bool isStopped = true;
    long long previous = stopped;
    std::vector<long long> regions;
    for (std::size_t index = 0; index < log.size(); ++index) {
        const long long entry = log[index];
        if (entry == stopped || entry == started) {
            isStopped = entry == stopped;
        } else if (entry >= 0) {
            // A region is in order when a run is on, or when it comes directly after the marker of
            // a Step or a pick. A second region after the same press, or one after a stop, is
            // neither and fails.
            EXPECT_TRUE(!isStopped || previous == stepPressed)
                << "region " << entry << " shown by a stopped run at " << index;
            regions.push_back(entry);
        }
        previous = entry;
    }
    // A pick restarts the walk at 3; otherwise each region follows the one before in 3, 5, 9.
    for (std::size_t index = 1; index < regions.size(); ++index) {
        const long long before = regions[index - 1];
        const long long after = regions[index];
        // A 3 may follow anything, since a pick can come at any moment. What this catches is a
        // step left out, such as 9 after 3, or one shown twice, such as 5 after 5.
        const bool follows = (before == 3 && after == 5) || (before == 5 && after == 9) ||
                             (before == 9 && after == 3) || after == 3;
        EXPECT_TRUE(follows) << "region " << after << " after " << before << " at " << index;
    }
    // Makes sure the two loops had something to judge: with hardly any region in the log they
    // would pass without having tested the runs.
    EXPECT_GT(regions.size(), 50u);
}

// --- Keys --------------------------------------------------------------------------------------

enum class Window { Views, Controller };
enum class Effect { Stepped, WentBack, First, Last, Running, Faster, Slower, Reparsed, Exited };

// The title becomes the name of the test, so it must be unique in its list and made of letters,
// digits and underscores.
struct KeyCase {
    const char* title;
    Window window;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Effect effect;
};

// GoogleTest finds this function by the type of its argument, so it has to stand in the same
// namespace as KeyCase. Without it a failure would print the struct's bytes.
void PrintTo(const KeyCase& input, std::ostream* output) {
    *output << input.title;
}

// Every key starts from Walk's second region, 5, with 9 to go, and the run's period at 400 ms.
class KeyFixture : public WalkThroughTest {
protected:
    void TearDown() override {
        ForgetSettings();
        WalkThroughTest::TearDown();
    }

    // Checks the trace that each key leaves, given the common start. Both key tests use it, so a
    // key must do the same whether it was sent to a window or to the widget with the focus.
    // typescriptBefore is the length of the typescript before the key, so text written earlier is
    // not taken for the key's effect.
    static void expectEffect(Effect effect, std::size_t typescriptBefore,
                             const RegionRecorder& recorder) {
        switch (effect) {
        // From region 5 the next step and the last one are both region 9, so these two effects
        // leave the same trace.
        case Effect::Stepped:
        case Effect::Last:
            EXPECT_EQ(recorder.shown(0), (Regions{9}));
            EXPECT_TRUE(State().remainingRegions.empty());
            break;
        // Likewise the region before 5 and the first one are both 3, after which 5 and 9 are to
        // come again.
        case Effect::WentBack:
        case Effect::First:
            EXPECT_EQ(recorder.shown(0), (Regions{3}));
            EXPECT_EQ(State().remainingRegions, (RegionList{5, 9}));
            break;
        case Effect::Running:
            EXPECT_TRUE(State().running);
            break;
        // One press from 400 ms: halved to 200 here, doubled to 800 for Slower.
        case Effect::Faster:
            EXPECT_EQ(State().runPeriod, std::chrono::milliseconds(200));
            break;
        case Effect::Slower:
            EXPECT_EQ(State().runPeriod, std::chrono::milliseconds(800));
            break;
        case Effect::Reparsed:
            EXPECT_NE(TypescriptText().find("Reloading file", typescriptBefore), std::string::npos);
            break;
        case Effect::Exited:
            EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
            EXPECT_TRUE(toolkit::isWindowDeleted(*State().viewsFrame));
            break;
        }
    }
};

// The parameter is added in a class of its own, so that KeyFixture can also serve the tests with a
// focused widget, which have another type of case.
class KeyTest : public KeyFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, DoesWhatItsActionDoes) {
    const KeyCase& c = GetParam();
    pick(WalkCell);
    RunLocked(StepAction);
    recorder.forget();
    QWidget* window = c.window == Window::Views ? State().viewsFrame->widget()
                                                : State().controller->form->widget();
    window->activateWindow();
    // Qt gives shortcuts to the active window, and activation may take some turns of the event
    // loop, so a key sent before it would be lost and look like a missing binding.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto typescriptBefore = TypescriptText().size();

    QTest::keyClick(window, c.key, c.modifiers);

    std::scoped_lock lock(toolkit::uiLock());
    expectEffect(c.effect, typescriptBefore, recorder);
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, KeyTest,
    ::testing::Values(
        KeyCase{"SpaceInViews", Window::Views, Qt::Key_Space, Qt::NoModifier, Effect::Stepped},
        KeyCase{"RightInViews", Window::Views, Qt::Key_Right, Qt::NoModifier, Effect::Stepped},
        KeyCase{"PageDownInViews", Window::Views, Qt::Key_PageDown, Qt::NoModifier,
                Effect::Stepped},
        KeyCase{"SpaceInController", Window::Controller, Qt::Key_Space, Qt::NoModifier,
                Effect::Stepped},
        KeyCase{"PageDownInController", Window::Controller, Qt::Key_PageDown, Qt::NoModifier,
                Effect::Stepped},
        KeyCase{"LeftInViews", Window::Views, Qt::Key_Left, Qt::NoModifier, Effect::WentBack},
        KeyCase{"PageUpInViews", Window::Views, Qt::Key_PageUp, Qt::NoModifier, Effect::WentBack},
        KeyCase{"BackspaceInController", Window::Controller, Qt::Key_Backspace, Qt::NoModifier,
                Effect::WentBack},
        KeyCase{"PageUpInController", Window::Controller, Qt::Key_PageUp, Qt::NoModifier,
                Effect::WentBack},
        KeyCase{"HomeInViews", Window::Views, Qt::Key_Home, Qt::NoModifier, Effect::First},
        KeyCase{"HomeInController", Window::Controller, Qt::Key_Home, Qt::NoModifier,
                Effect::First},
        KeyCase{"EndInViews", Window::Views, Qt::Key_End, Qt::NoModifier, Effect::Last},
        KeyCase{"EndInController", Window::Controller, Qt::Key_End, Qt::NoModifier, Effect::Last},
        KeyCase{"RInViews", Window::Views, Qt::Key_R, Qt::NoModifier, Effect::Running},
        KeyCase{"BracketLeftInViews", Window::Views, Qt::Key_BracketLeft, Qt::NoModifier,
                Effect::Faster},
        KeyCase{"BracketRightInController", Window::Controller, Qt::Key_BracketRight,
                Qt::NoModifier, Effect::Slower},
        KeyCase{"CtrlRInController", Window::Controller, Qt::Key_R, Qt::ControlModifier,
                Effect::Reparsed},
        KeyCase{"CtrlQInViews", Window::Views, Qt::Key_Q, Qt::ControlModifier, Effect::Exited}),
    [](const auto& info) { return std::string(info.param.title); });

// In the controller what has the focus takes only its own keys: a button Space and Enter (they
// press it), the browser Up and Down; every other key is the window's, so a clicker's Page Up
// and Page Down walk on whatever the presenter clicked last.
enum class Focused { ExitButton, StepButton, BackButton, Browser, Typescript };

// Like KeyCase, but the key goes to a widget inside the controller, which gets the chance to use
// it up before the window does.
struct FocusedKeyCase {
    const char* title;
    Focused focused;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Effect effect;
};

void PrintTo(const FocusedKeyCase& input, std::ostream* output) {
    *output << input.title;
}

class FocusedKeyTest : public KeyFixture {
protected:
    // Maps the case to the live widget. The widget is looked up when the test runs and not stored
    // in the case, because the cases are built before any window exists.
    static QWidget* widgetOf(Focused focused) {
        Controller& controller = *State().controller;
        switch (focused) {
        case Focused::ExitButton:
            return controller.exit.widget();
        case Focused::StepButton:
            return controller.step.widget();
        case Focused::BackButton:
            return controller.back->widget();
        case Focused::Browser:
            return controller.procedures.widget();
        case Focused::Typescript:
            return controller.typescript.widget();
        }
        return nullptr;
    }
};

// Kept apart from FocusedKeyTest so that a test without a parameter, such as the one for Down
// below, can use its helpers too.
class FocusedKeyCaseTest : public FocusedKeyTest,
                           public ::testing::WithParamInterface<FocusedKeyCase> {};

TEST_P(FocusedKeyCaseTest, GoesToTheFocusedButtonOrElseToTheWindow) {
    const FocusedKeyCase& c = GetParam();
    pick(WalkCell);
    RunLocked(StepAction);
    recorder.forget();
    QWidget* controller = State().controller->form->widget();
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    QWidget* focused = widgetOf(c.focused);
    focused->setFocus();
    // A widget has the focus only while its window is active, so this also confirms that the
    // activation above took effect. Without the focus the key would not test what the focused
    // widget leaves to the window.
    ASSERT_TRUE(focused->hasFocus());
    const auto typescriptBefore = TypescriptText().size();

    QTest::keyClick(focused, c.key, c.modifiers);

    std::scoped_lock lock(toolkit::uiLock());
    expectEffect(c.effect, typescriptBefore, recorder);
    // A list view by itself uses keys such as End, Page Down and letters to move its current row,
    // and such a move would pick another name. Walk still being picked shows that the list left
    // the key alone.
    EXPECT_EQ(State().currentProcedure, "Walk") << "the key reached the browser";
}

INSTANTIATE_TEST_SUITE_P(
    Focus, FocusedKeyCaseTest,
    ::testing::Values(FocusedKeyCase{"SpaceOnExit", Focused::ExitButton, Qt::Key_Space,
                                     Qt::NoModifier, Effect::Exited},
                      FocusedKeyCase{"ReturnOnBack", Focused::BackButton, Qt::Key_Return,
                                     Qt::NoModifier, Effect::WentBack},
                      FocusedKeyCase{"PageUpOnStep", Focused::StepButton, Qt::Key_PageUp,
                                     Qt::NoModifier, Effect::WentBack},
                      FocusedKeyCase{"PageDownOnExit", Focused::ExitButton, Qt::Key_PageDown,
                                     Qt::NoModifier, Effect::Stepped},
                      FocusedKeyCase{"SpaceInTheBrowser", Focused::Browser, Qt::Key_Space,
                                     Qt::NoModifier, Effect::Stepped},
                      FocusedKeyCase{"PageDownInTheBrowser", Focused::Browser, Qt::Key_PageDown,
                                     Qt::NoModifier, Effect::Stepped},
                      FocusedKeyCase{"EndInTheBrowser", Focused::Browser, Qt::Key_End,
                                     Qt::NoModifier, Effect::Last},
                      FocusedKeyCase{"LeftInTheBrowser", Focused::Browser, Qt::Key_Left,
                                     Qt::NoModifier, Effect::WentBack},
                      FocusedKeyCase{"RInTheBrowser", Focused::Browser, Qt::Key_R, Qt::NoModifier,
                                     Effect::Running},
                      FocusedKeyCase{"PageDownInTheTypescript", Focused::Typescript,
                                     Qt::Key_PageDown, Qt::NoModifier, Effect::Stepped},
                      FocusedKeyCase{"HomeInTheTypescript", Focused::Typescript, Qt::Key_Home,
                                     Qt::NoModifier, Effect::First},
                      FocusedKeyCase{"BracketRightInTheTypescript", Focused::Typescript,
                                     Qt::Key_BracketRight, Qt::NoModifier, Effect::Slower},
                      FocusedKeyCase{"CtrlRInTheTypescript", Focused::Typescript, Qt::Key_R,
                                     Qt::ControlModifier, Effect::Reparsed}),
    [](const auto& info) { return std::string(info.param.title); });

// The browser keeps Up and Down: each picks once, also a procedure it moves onto.
TEST_F(FocusedKeyTest, DownInTheBrowserPicksTheNextProcedure) {
    pick(SingleCell);
    QWidget* controller = State().controller->form->widget();
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    QWidget* list = widgetOf(Focused::Browser);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(State().currentProcedure, "Walk");
    // The 7 is from the pick of Single and the 3 from the move onto Walk. Two picks for the one
    // key would show 3 twice.
    EXPECT_EQ(recorder.shown(0), (Regions{7, 3}));
}

TEST_F(WalkThroughTest, ZoomKeysResizeEveryPaneTogetherFromEitherWindow) {
    QWidget* views = State().viewsFrame->widget();
    QWidget* controller = State().controller->form->widget();
    // Measures the panes' fonts in the order of views, so that sizes at the same index can be
    // compared between two moments.
    auto pointSizes = [] {
        std::vector<qreal> sizes;
        for (const auto& view : State().views) {
            sizes.push_back(view.pane->widget()->font().pointSizeF());
        }
        return sizes;
    };
    const auto before = pointSizes();
    views->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(views));
    QTest::keyClick(views, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(views, Qt::Key_Equal, Qt::ControlModifier);
    const auto larger = pointSizes();
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    QTest::keyClick(controller, Qt::Key_Minus, Qt::ControlModifier);
    const auto smaller = pointSizes();
    QTest::keyClick(controller, Qt::Key_0, Qt::ControlModifier);

    // One press is one point. Two presses in the views give 2 more, one press the other way in the
    // controller leaves 1 more, and Ctrl+0 goes back to the sizes of the start: both windows work
    // on one zoom and do not keep their own.
    EXPECT_EQ(larger[0], before[0] + 2);
    EXPECT_EQ(larger[0], larger[1]);
    EXPECT_EQ(smaller[1], before[1] + 1);
    EXPECT_EQ(pointSizes(), before);
}

// The presenter reads the controller's list and typescript too: they follow the panes' zoom, and
// the size is used again at the next start.
TEST_F(WalkThroughTest, ZoomAlsoSizesTheControllersTextAndIsKept) {
    QWidget* list = State().controller->procedures.widget();
    QWidget* typescript = State().controller->typescript.widget();
    const qreal listBefore = list->font().pointSizeF();
    const qreal typescriptBefore = typescript->font().pointSizeF();
    const qreal paneBefore = State().views[0].pane->widget()->font().pointSizeF();
    QWidget* controller = State().controller->form->widget();
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(controller, Qt::Key_Equal, Qt::ControlModifier);
    }
    EXPECT_EQ(list->font().pointSizeF(), listBefore + 3);
    EXPECT_EQ(typescript->font().pointSizeF(), typescriptBefore + 3);
    EXPECT_EQ(toolkit::Settings().integer("views/zoomStep"), 3);

    // Starts the program again without forgetting the settings, so the three steps kept above have
    // to come back by themselves. The widgets taken before belong to the first start, which is why
    // the checks below fetch them anew.
    startWith({Fixture("walk/first.c")});
    EXPECT_EQ(State().views[0].pane->widget()->font().pointSizeF(), paneBefore + 3);
    EXPECT_EQ(State().controller->procedures.widget()->font().pointSizeF(), listBefore + 3);
    // Besides testing the way back to the usual size, this writes 0 over the kept zoom. This
    // fixture's TearDown does not forget the settings, so a zoom of 3 would otherwise stay for
    // later starts.
    RunLocked([](toolkit::Form&) { ChangeZoom(ZoomChange::Usual); });
    EXPECT_EQ(State().controller->typescript.widget()->font().pointSizeF(), typescriptBefore);
    EXPECT_EQ(toolkit::Settings().integer("views/zoomStep"), 0);
}

// --- Windows ------------------------------------------------------------------------------------

class WindowsTest : public WalkThroughTest {
protected:
    // Stands in for the base SetUp and does not call it, so the program is started once, with
    // three panes, two of them on the same file.
    void SetUp() override {
        startWith({Fixture("walk/first.c"), Fixture("walk/second.py"), Fixture("walk/first.c")});
    }
    void TearDown() override {
        // The arrangement is kept in the settings, so without this the next test would start in
        // the one this test chose.
        ForgetSettings();
        WalkThroughTest::TearDown();
    }
    static QWidget* views() { return State().viewsFrame->widget(); }
    static QWidget* controller() { return State().controller->form->widget(); }
    static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        testing::PressKey(window, key, modifiers);
    }
};

TEST_F(WindowsTest, CtrlLCyclesTheArrangementFromEitherWindowAndItIsKept) {
    using toolkit::Arrangement;
    EXPECT_EQ(State().viewsWindow->arrangement(), Arrangement::Stacked);
    const struct {
        QWidget* window;
        Arrangement after;
        const char* kept;
    } presses[] = {{views(), Arrangement::Columns, "columns"},
                   {controller(), Arrangement::Grid, "grid"},
                   {views(), Arrangement::Stacked, "stacked"},
                   {controller(), Arrangement::Columns, "columns"}};
    // The windows take turns, so the cycle is shown to be one for the program: stacked, columns,
    // grid, and round to stacked again. The setting is checked after each press, since it must be
    // written at once and not just at exit.
    for (const auto& step : presses) {
        press(step.window, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(State().viewsWindow->arrangement(), step.after);
        EXPECT_EQ(toolkit::Settings().text("views/arrangement"), step.kept);
    }
    // Used at the next start.
    startWith({Fixture("walk/first.c"), Fixture("walk/second.py")});
    EXPECT_EQ(State().viewsWindow->arrangement(), Arrangement::Columns);
}

TEST_F(WindowsTest, AKeptArrangementThatIsNoneOfThemGivesStacked) {
    toolkit::Settings().setText("views/arrangement", "diagonal");
    startWith({Fixture("walk/first.c"), Fixture("walk/second.py")});
    EXPECT_EQ(State().viewsWindow->arrangement(), toolkit::Arrangement::Stacked);
    // The same path with a name that is known gives that arrangement, so the Stacked above comes
    // from the unknown name and not from a setting that is never read.
    toolkit::Settings().setText("views/arrangement", "grid");
    startWith({Fixture("walk/first.c"), Fixture("walk/second.py"), Fixture("walk/first.c")});
    EXPECT_EQ(State().viewsWindow->arrangement(), toolkit::Arrangement::Grid);
}

TEST_F(WindowsTest, F11TogglesFullScreenForTheWindowItIsPressedInAndEscapeLeavesIt) {
    press(views(), Qt::Key_F11);
    EXPECT_TRUE(views()->isFullScreen());
    EXPECT_FALSE(controller()->isFullScreen());
    press(controller(), Qt::Key_F11);
    EXPECT_TRUE(controller()->isFullScreen());
    press(controller(), Qt::Key_F11);
    EXPECT_FALSE(controller()->isFullScreen());
    // The controller has gone into full screen and out again by now, and the views must not have
    // followed it: each window has its own state.
    EXPECT_TRUE(views()->isFullScreen());
    press(views(), Qt::Key_Escape);
    EXPECT_FALSE(views()->isFullScreen());
    press(views(), Qt::Key_Escape); // not full screen: nothing
    EXPECT_FALSE(views()->isFullScreen());
    // Escape with nothing to leave must not be taken for a request to close the window.
    EXPECT_FALSE(toolkit::isWindowDeleted(*State().viewsFrame));
}

// Once the frames are known (a window manager's, or the offscreen platform's own), both windows
// fit, frames included.
TEST_F(WindowsTest, BothWindowsOpenWhollyOnTheScreenWithoutOverlapping) {
    QTest::qWait(300);
    const QRect screen = views()->screen()->availableGeometry();
    const QRect viewsFrame = views()->frameGeometry();
    const QRect controllerFrame = controller()->frameGeometry();
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    // contains asks for the whole frame, so a title bar or border beyond the edge of the screen
    // fails as well. The rectangles are added to the message because the result depends on the
    // screen the test runs on.
    EXPECT_TRUE(screen.contains(viewsFrame)) << text(viewsFrame) << " on " << text(screen);
    EXPECT_TRUE(screen.contains(controllerFrame)) << text(controllerFrame);
    EXPECT_FALSE(viewsFrame.intersects(controllerFrame)) << text(controllerFrame);
}

// A close request as the window manager sends it: to the platform window, which Qt turns into a
// spontaneous close of the widget.
void closeLikeTheWindowManager(QWidget* window) {
    QCloseEvent close;
    // windowHandle() gives a window only after the widget has been given a native one, so this is
    // for windows that have been shown.
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

class CloseTest : public WindowsTest, public ::testing::WithParamInterface<Window> {};

TEST_P(CloseTest, ClosingEitherWindowDoesWhatExitDoes) {
    pick(WalkCell);
    RunLocked(RunAction);
    QWidget* closed = GetParam() == Window::Views ? views() : controller();
    // awaitDelete below does not return until the form is deleted, so the close has to be
    // scheduled beforehand and arrives from inside that wait, as a user's close does.
    QTimer::singleShot(20, [closed] { closeLikeTheWindowManager(closed); });
    // Waits for the controller's form whichever window is closed. For the views' case this return
    // is itself part of the test: closing that window has to end the controller too.
    toolkit::awaitDelete(*State().controller->form);
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().viewsFrame));
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseTest, ::testing::Values(Window::Views, Window::Controller),
                         [](const auto& info) {
                             return info.param == Window::Views ? "Views" : "Controller";
                         });

// What every pane dims, as its model holds it; its widget dims as much where it highlights lines.
std::vector<sourcepane::Dimming> DimmingOfEveryPane() {
    using sourcepane::Dimming;
    QCoreApplication::processEvents(); // the widgets take the panes' queued redraws
    std::scoped_lock lock(toolkit::uiLock());
    std::vector<Dimming> dimming;
    for (const auto& view : State().views) {
        const auto& widget = dynamic_cast<const sourcepane::SourceView&>(*view.pane->widget());
        // The model keeps dimming as a wish, and the widget carries it out only where there are
        // highlighted lines to stand out. At Walk's first step second.py has no region 3, so its
        // model says OutsideHighlight while its widget must dim nothing, or the whole pane would
        // be grey.
        const Dimming shown = view.pane->model().highlightedLines().empty()
                                  ? Dimming::None
                                  : view.pane->model().dimming();
        EXPECT_EQ(widget.dimming(), shown) << view.name;
        dimming.push_back(view.pane->model().dimming());
    }
    return dimming;
}

TEST_F(WalkThroughTest, CtrlDDimsEveryPaneFromEitherWindowAndAReparseKeepsIt) {
    using sourcepane::Dimming;
    const std::vector<Dimming> none(State().views.size(), Dimming::None);
    const std::vector<Dimming> dimmed(State().views.size(), Dimming::OutsideHighlight);
    pick(WalkCell);
    QWidget* views = State().viewsFrame->widget();
    QWidget* controller = State().controller->form->widget();
    EXPECT_EQ(DimmingOfEveryPane(), none);

    views->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(views));
    QTest::keyClick(views, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(DimmingOfEveryPane(), dimmed);
    RunLocked(StepAction);
    EXPECT_EQ(DimmingOfEveryPane(), dimmed) << "a step keeps it";
    RunLocked(ReparseAction);
    EXPECT_EQ(DimmingOfEveryPane(), dimmed) << "the panes a Reparse makes take it";

    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    // Pressed in the other window, the same key turns dimming off again: there is one switch for
    // all panes, not one for each window.
    QTest::keyClick(controller, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(DimmingOfEveryPane(), none);
}

TEST_F(WalkThroughTest, ExitDuringARunEndsTheWaitAndEverythingIsReleased) {
    State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(5));
    pick(WalkCell);
    RunLocked(RunAction);
    QTimer::singleShot(100, [] { RunLocked(ExitAction); });
    toolkit::awaitDelete(*State().controller->form);
    EXPECT_FALSE(State().running);
    // TearDown calls this once more after the test, so releasing a state that is already released
    // must do no harm.
    ReleaseState();
    EXPECT_EQ(State().repeater, nullptr);
    EXPECT_TRUE(State().views.empty());
}

// --- Reparse and exit -------------------------------------------------------------------------

class ReparseTest : public WalkThroughTest {
protected:
    // The tests rewrite and delete these files, so they work on copies and leave the fixtures as
    // they are. The program is started on the copies directly, without the base SetUp.
    void SetUp() override {
        first_ = (directory_ / "first.c").string();
        second_ = (directory_ / "second.py").string();
        std::filesystem::copy_file(Fixture("walk/first.c"), first_);
        std::filesystem::copy_file(Fixture("walk/second.py"), second_);
        startWith({first_, second_});
    }
    void TearDown() override { WalkThroughTest::TearDown(); }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // Returns what was written after markTypescript. Without a mark the length is 0 and the whole
    // typescript is returned.
    std::string typescriptSinceStartUp() const { return TypescriptText().substr(startUpLength_); }
    void markTypescript() { startUpLength_ = TypescriptText().size(); }

    testsupport::TemporaryFolder directory_{"reparse"};
    std::string first_;
    std::string second_;
    std::size_t startUpLength_ = 0;
};

TEST_F(ReparseTest, ReloadsEveryFileIntoFreshPanesInTheSamePlaces) {
    markTypescript();
    const auto* oldSecond = State().views[0].pane.get();
    const auto* oldFirst = State().views[1].pane.get();
    write(second_, "def walk():  # @proc Walk\n    five()  # @5\n# @endproc\n"
                   "def added():  # @proc Added\n    x()  # @1\n# @endproc\n");

    RunLocked(ReparseAction);

    // rfind with position 0 can match at the very beginning only, so this asks whether the text
    // starts with these two lines. second.py comes first because a Reparse goes through the files
    // in the order of views.
    EXPECT_EQ(typescriptSinceStartUp().rfind(
                  "Reloading file " + second_ + " ...\nReloading file " + first_ + " ...\n", 0),
              0u);
    ASSERT_EQ(State().views.size(), 2u);
    EXPECT_NE(State().views[0].pane.get(), oldSecond);
    EXPECT_NE(State().views[1].pane.get(), oldFirst);
    // children() runs the other way round from views: first.c is at 0 and second.py at 2, with one
    // more child between them. A fresh pane must take the index of the pane it replaces.
    const auto children = State().viewsWindow->children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], State().views[1].pane.get());
    EXPECT_EQ(children[2], State().views[0].pane.get());
    // The names of every file, merged and checked as at start-up.
    EXPECT_EQ(State().names, (NameList{"Added", "Empty", "Pair", "Single", "Walk"}));
    EXPECT_NE(typescriptSinceStartUp().find("procedure annotation Added not in file " + first_),
              std::string::npos);
    EXPECT_EQ(browser().count(), 5);
}

// A file replaced on disk while the panes stand in columns or in a grid: its fresh pane stands
// where the old one stood, in the same row, at the same place and size.
class ArrangedReparseTest : public ReparseTest,
                            public ::testing::WithParamInterface<toolkit::Arrangement> {
protected:
    // The base SetUp has already started the program on two files. The second start, with a third
    // file copied from first.c, replaces it, and the tests see three panes.
    void SetUp() override {
        ReparseTest::SetUp();
        third_ = (directory_ / "third.c").string();
        std::filesystem::copy_file(Fixture("walk/first.c"), third_);
        startWith({first_, second_, third_});
    }
    std::string third_;
};

TEST_P(ArrangedReparseTest, TheNewPaneStandsWhereTheOldOneStood) {
    State().viewsWindow->setArrangement(GetParam());
    QWidget* views = State().viewsFrame->widget();
    views->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(views));
    // views is most recent first: views[0] is third.c, views[1] second.py, views[2] first.c.
    const auto placesNow = [] {
        std::vector<QRect> now;
        for (const auto& view : State().views) {
            now.push_back(view.pane->widget()->geometry());
        }
        return now;
    };
    // On a busy machine the layout may take more than one turn of the event loop to settle.
    std::vector<QRect> places = placesNow();
    // Reads the places every 10 ms until two readings in a row agree, for at most 100 turns, about
    // a second. Places taken too early would be compared with a settled layout later and fail for
    // no fault of the Reparse.
    for (int turn = 0; turn < 100; ++turn) {
        QTest::qWait(10);
        const std::vector<QRect> now = placesNow();
        if (now == places) {
            break;
        }
        places = now;
    }
    // Remembers the widget that holds each pane. A pane put into another holder could have the
    // same geometry and yet stand in the wrong row, since geometry is relative to the parent.
    std::vector<QWidget*> holders;
    for (const auto& view : State().views) {
        holders.push_back(view.pane->widget()->parentWidget());
    }
    // Guards the comparison below: if the panes all lay at one place, a layout not yet done, equal
    // places afterwards would prove nothing.
    ASSERT_NE(places[0], places[1]);
    write(second_, "def walk():  # @proc Walk\n    five()  # @5\n# @endproc\n");
    const auto* old = State().views[1].pane.get();
    RunLocked(ReparseAction);
    // The new pane is laid out a turn or more after it is put in; the checks below say what
    // differs.
    static_cast<void>(QTest::qWaitFor([&] { return placesNow() == places; }, 2000));

    ASSERT_NE(State().views[1].pane.get(), old);
    EXPECT_EQ(State().viewsWindow->arrangement(), GetParam());
    for (std::size_t index = 0; index < State().views.size(); ++index) {
        QWidget* pane = State().views[index].pane->widget();
        EXPECT_EQ(pane->parentWidget(), holders[index]) << "pane " << index;
        EXPECT_EQ(pane->geometry(), places[index]) << "pane " << index;
    }
    // As with two files, the second file's pane is child 2, so the order of the children has
    // survived together with the places.
    EXPECT_EQ(State().viewsWindow->children()[2], State().views[1].pane.get());
}

INSTANTIATE_TEST_SUITE_P(Arrangements, ArrangedReparseTest,
                         ::testing::Values(toolkit::Arrangement::Columns,
                                           toolkit::Arrangement::Grid),
                         [](const auto& info) {
                             return std::string(toolkit::arrangementName(info.param));
                         });

TEST_F(ReparseTest, TheRefillsPickStandsSoStepGoesOn) {
    pick(WalkCell);
    RunLocked(ReparseAction);
    // Same number of names: the selected cell stays and is picked again.
    EXPECT_EQ(browser().firstSelected(), WalkCell);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    // The Reparse has made new panes, which do not report to the recorder yet. Attaching also
    // clears the record, so the 5 below is from the Step alone.
    recorder.attach();
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(0), (Regions{5}));
}

TEST_F(ReparseTest, ADifferentNumberOfNamesPicksTheFirst) {
    pick(WalkCell);
    // first.c still has its four names, so Aardvark makes five. With the count changed the
    // selected cell no longer stands for the same name, and the first cell is picked, which is now
    // Aardvark as the names are sorted.
    write(second_, "# @proc Aardvark\nx  # @1\n");
    RunLocked(ReparseAction);
    EXPECT_EQ(browser().firstSelected(), 0);
    EXPECT_EQ(State().currentProcedure, "Aardvark");
}

TEST_F(ReparseTest, AFileThatCannotBeReadAgainKeepsItsOldPane) {
    markTypescript();
    // A copy of the pointer, which keeps the old pane alive through the Reparse, so the comparison
    // below is with that same pane.
    const auto oldSecond = State().views[0].pane;
    std::filesystem::remove(second_);
    RunLocked(ReparseAction);
    // The error stands between the two Reloading lines: a file that fails is reported where it
    // happens, and the Reparse goes on to the next one.
    EXPECT_EQ(typescriptSinceStartUp().rfind("Reloading file " + second_ +
                                                 " ...\n*** OSError.E on file " + second_ +
                                                 "\nReloading file " + first_ + " ...\n",
                                             0),
              0u);
    EXPECT_EQ(State().views[0].pane, oldSecond);
    EXPECT_EQ(State().viewsWindow->children()[2], oldSecond.get());
    EXPECT_EQ(State().names, (NameList{"Empty", "Pair", "Single", "Walk"}));
}

TEST_F(ReparseTest, AFileReplacedByADirectoryKeepsItsOldPane) {
    const auto oldFirst = State().views[1].pane;
    std::filesystem::remove(first_);
    // The path still exists but cannot be read as a file. It must be treated like a missing one,
    // with the same message and the old pane kept.
    std::filesystem::create_directory(first_);
    RunLocked(ReparseAction);
    EXPECT_EQ(State().views[1].pane, oldFirst);
    EXPECT_NE(TypescriptText().find("*** OSError.E on file " + first_ + "\n"), std::string::npos);
}

// With no file readable the panes keep what they held, and the names are merged from those, so the
// browser still lists four.
TEST_F(ReparseTest, EveryFileGoneKeepsEveryPane) {
    const auto oldSecond = State().views[0].pane;
    const auto oldFirst = State().views[1].pane;
    std::filesystem::remove(first_);
    std::filesystem::remove(second_);
    RunLocked(ReparseAction);
    EXPECT_EQ(State().views[0].pane, oldSecond);
    EXPECT_EQ(State().views[1].pane, oldFirst);
    EXPECT_EQ(browser().count(), 4);
}

// Unlike files that are gone, these can be read and have no procedure in them. So the old names
// are not kept: the browser empties, nothing is picked, and a Step afterwards has nothing to show.
TEST_F(ReparseTest, NoProcedureLeftEmptiesTheBrowserAndTheWalk) {
    write(first_, "int main(void) { return 0; }\n");
    write(second_, "");
    RunLocked(ReparseAction);
    EXPECT_EQ(browser().count(), 0);
    EXPECT_FALSE(browser().firstSelected().has_value());
    EXPECT_FALSE(State().currentProcedure.has_value());
    EXPECT_TRUE(State().remainingRegions.empty());
    recorder.attach();
    RunLocked(StepAction);
    EXPECT_TRUE(recorder.shown(0).empty());
}

TEST_F(ReparseTest, AReparseDuringARunStopsTheTimer) {
    pick(WalkCell);
    RunLocked(RunAction);
    RunLocked(ReparseAction);
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
}

TEST_F(ReparseTest, NothingIsWrittenToStandardErrorDuringAReparse) {
    // Makes one of the files fail, so that the error path is covered too: its message belongs in
    // the typescript and not on standard error.
    std::filesystem::remove(second_);
    ::testing::internal::CaptureStderr();
    RunLocked(ReparseAction);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(WalkThroughTest, ExitStopsTheTimerThenDeletesBothWindows) {
    pick(WalkCell);
    RunLocked(RunAction);
    RunLocked(ExitAction);
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
    // The state still holds the objects that stood for the windows, so they can be asked after the
    // windows themselves are gone.
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().viewsFrame));
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
    // The program keeps its panes until it ends.
    EXPECT_EQ(Entered(State().views[0]), "Walk");
}

} // namespace
} // namespace palimbo
