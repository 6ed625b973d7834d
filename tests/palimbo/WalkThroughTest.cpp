// Picking, stepping, running, reparsing and exiting, driven through the program's state.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "toolkit/ListBrowser.h"
#include "toolkit/UiLock.h"
#include "toolkit/Window.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace palimbo {
namespace {

using testing::Entered;
using testing::Fixture;
using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;
using Regions = std::vector<RegionNumber>;

// The browser's cells after start-up on the walk fixtures.
enum Cell { EmptyCell = 0, PairCell = 1, SingleCell = 2, WalkCell = 3 };

// Records, for every pane, each region number the program asks it to show.
class RegionRecorder {
public:
    void attach() {
        shown_.assign(State().views.size(), {});
        for (std::size_t index = 0; index < State().views.size(); ++index) {
            State().views[index].pane->setRegionObserver(
                [this, index](RegionNumber region) { shown_[index].push_back(region); });
        }
    }
    const Regions& shown(std::size_t viewIndex) const { return shown_.at(viewIndex); }
    void forget() {
        for (auto& regions : shown_) {
            regions.clear();
        }
    }

private:
    std::vector<Regions> shown_;
};

class WalkThroughTest : public ::testing::Test {
protected:
    void startWith(const std::vector<std::string>& files) {
        ASSERT_EQ(StartUpWith(files), StartUpOutcome::WindowsShown);
        // Keep the real timer from calling on its own; timer calls are made by the tests.
        State().repeater->initialise(std::chrono::hours(1), std::chrono::hours(1));
        recorder.attach();
    }
    void SetUp() override { startWith({Fixture("walk/first.c"), Fixture("walk/second.py")}); }
    void TearDown() override { ReleaseState(); }

    static toolkit::ListBrowser& browser() { return State().controller->procedures; }
    static void pick(int cell) {
        browser().selectOnly(cell);
        RunLocked(PickAction);
    }
    static void timerCall() {
        std::scoped_lock lock(toolkit::uiLock());
        TimerStep(*State().repeater);
    }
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
    EXPECT_NE(TypescriptText().find("procedure annotation Empty not in file " +
                                    Fixture("walk/second.py") + "\n"),
              std::string::npos);
}

TEST_F(WalkThroughTest, PickEntersTheNameInEveryPaneAndKeepsAllButTheFirstRegion) {
    pick(WalkCell);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    for (const auto& view : State().views) {
        EXPECT_EQ(Entered(view), "Walk");
    }
}

TEST_F(WalkThroughTest, AClickOnANameEntersItInEveryPane) {
    auto* list = qobject_cast<QListWidget*>(browser().widget());
    ASSERT_NE(list, nullptr);
    const QRect cell = list->visualItemRect(list->item(WalkCell));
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
    auto* list = qobject_cast<QListWidget*>(browser().widget());
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const auto centreOf = [list](int row) {
        return list->visualItemRect(list->item(row)).center();
    };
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
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(0), (Regions{5}));
}

TEST_F(WalkThroughTest, PickEntersAlsoAPaneWhoseFileLacksTheProcedure) {
    pick(SingleCell);
    EXPECT_EQ(Entered(State().views[0]), "Single");
    EXPECT_TRUE(State().views[0].pane->enteredProcedureIsMissing());
    EXPECT_TRUE(remaining().empty());
}

TEST_F(WalkThroughTest, StepsGoThroughTheRegionsAndStartOverAfterTheLast) {
    pick(WalkCell);
    for (int press = 0; press < 6; ++press) {
        RunLocked(StepAction);
    }
    const Regions expected{5, 9, 3, 5, 9, 3};
    EXPECT_EQ(recorder.shown(0), expected);
    EXPECT_EQ(recorder.shown(1), expected);
}

TEST_F(WalkThroughTest, StepsOverPanesThatDisagreeShowTheUnionInEveryPane) {
    pick(PairCell);
    for (int press = 0; press < 5; ++press) {
        RunLocked(StepAction);
    }
    const Regions expected{2, 4, 1, 2, 4};
    EXPECT_EQ(recorder.shown(0), expected);
    EXPECT_EQ(recorder.shown(1), expected);
}

TEST_F(WalkThroughTest, ASingleRegionIsShownByTheStepAfterThePick) {
    pick(SingleCell);
    RunLocked(StepAction);
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(1), (Regions{7, 7}));
}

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
enum class Event { PickWalk, PickNothing, Step, Run, TimerCall };

struct Transition {
    Event event;
    Walk from;
    Walk to;
    Regions shown; // what every pane was asked to show
};

std::string Describe(const ::testing::TestParamInfo<Transition>& info) {
    const char* events[] = {"PickWalk", "PickNothing", "Step", "Run", "TimerCall"};
    const char* states[] = {"Idle", "Ready", "Spent", "Running", "Ending", "IdleEnding"};
    return std::string(events[static_cast<int>(info.param.event)]) + "From" +
           states[static_cast<int>(info.param.from)] + "To" +
           states[static_cast<int>(info.param.to)];
}

class TransitionTest : public WalkThroughTest, public ::testing::WithParamInterface<Transition> {
protected:
    // Ready and Running hold Walk with 5, 9 to go; Spent holds Single with nothing to go; Ending
    // runs Empty, which has no region.
    void reach(Walk walk) {
        switch (walk) {
        case Walk::Idle:
            State().currentProcedure.reset();
            State().remainingRegions.clear();
            break;
        case Walk::Ready:
            pick(WalkCell);
            break;
        case Walk::Spent:
            pick(SingleCell);
            break;
        case Walk::Running:
            pick(WalkCell);
            RunLocked(RunAction);
            break;
        case Walk::Ending:
            pick(EmptyCell);
            RunLocked(RunAction);
            break;
        case Walk::IdleEnding:
            reach(Walk::Idle);
            RunLocked(RunAction);
            break;
        }
        recorder.forget();
    }

    static void cause(Event event) {
        switch (event) {
        case Event::PickWalk:
            pick(WalkCell);
            break;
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
        }
    }

    static Walk current() {
        const bool picked = State().currentProcedure.has_value();
        const bool regionsLeft = !State().remainingRegions.empty();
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
    ASSERT_EQ(current(), GetParam().from);
    cause(GetParam().event);
    EXPECT_EQ(current(), GetParam().to);
    EXPECT_EQ(recorder.shown(0), GetParam().shown);
    EXPECT_EQ(recorder.shown(1), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, TransitionTest,
    ::testing::Values(
        // A pick from any state enters the procedure and leaves the walk stopped.
        Transition{Event::PickWalk, Walk::Idle, Walk::Ready, {}},
        Transition{Event::PickWalk, Walk::Spent, Walk::Ready, {}},
        Transition{Event::PickWalk, Walk::Running, Walk::Ready, {}},
        Transition{Event::PickWalk, Walk::Ending, Walk::Ready, {}},
        Transition{Event::PickNothing, Walk::Running, Walk::Ready, {}},
        Transition{Event::PickNothing, Walk::Ending, Walk::Spent, {}},
        Transition{Event::PickNothing, Walk::IdleEnding, Walk::Idle, {}},
        Transition{Event::PickNothing, Walk::Idle, Walk::Idle, {}},
        Transition{Event::PickNothing, Walk::Ready, Walk::Ready, {}},
        Transition{Event::PickNothing, Walk::Spent, Walk::Spent, {}},
        // Step.
        Transition{Event::Step, Walk::Idle, Walk::Idle, {}},
        Transition{Event::Step, Walk::Ready, Walk::Ready, {5}},
        Transition{Event::Step, Walk::Spent, Walk::Spent, {7}},
        Transition{Event::Step, Walk::Running, Walk::Ready, {5}},
        Transition{Event::Step, Walk::Ending, Walk::Spent, {}},
        Transition{Event::Step, Walk::IdleEnding, Walk::Idle, {}},
        // Run toggles.
        Transition{Event::Run, Walk::Idle, Walk::IdleEnding, {}},
        Transition{Event::Run, Walk::Ready, Walk::Running, {}},
        Transition{Event::Run, Walk::Spent, Walk::Running, {}},
        Transition{Event::Run, Walk::Running, Walk::Ready, {}},
        Transition{Event::Run, Walk::Ending, Walk::Spent, {}},
        Transition{Event::Run, Walk::IdleEnding, Walk::Idle, {}},
        // The timer.
        Transition{Event::TimerCall, Walk::Running, Walk::Running, {5}},
        Transition{Event::TimerCall, Walk::Ending, Walk::Spent, {}},
        Transition{Event::TimerCall, Walk::IdleEnding, Walk::Idle, {}}),
    Describe);

TEST_F(WalkThroughTest, TheLastTimerCallEndsTheRunAndTheNextRunStartsOver) {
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
    EXPECT_EQ(recorder.shown(0), (Regions{5, 9, 3}));
}

TEST_F(WalkThroughTest, StepFromSpentWithoutRegionsShowsNothing) {
    pick(EmptyCell);
    RunLocked(StepAction);
    EXPECT_TRUE(recorder.shown(0).empty());
    EXPECT_EQ(State().currentProcedure, "Empty");
}

// --- The real timer --------------------------------------------------------------------------

class RealTimerTest : public WalkThroughTest {
protected:
    void SetUp() override {
        WalkThroughTest::SetUp();
        State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(400));
    }
    // Waits, without holding the lock, until `done` holds or `limit` passes.
    template <typename Predicate>
    static bool waitFor(Predicate done, std::chrono::milliseconds limit) {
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
    const auto pressed = std::chrono::steady_clock::now();
    RunLocked(RunAction);
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 1; }, milliseconds(2000)));
    const auto first = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 2; }, milliseconds(2000)));
    const auto second = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(waitFor([&] { return !State().running; }, milliseconds(2000)));
    const auto ended = std::chrono::steady_clock::now() - pressed;

    EXPECT_EQ(recorder.shown(0), (Regions{5, 9}));
    EXPECT_EQ(recorder.shown(1), (Regions{5, 9}));
    // Generous bounds: the exact timing is measured by the benchmarks.
    EXPECT_LT(first, milliseconds(300));
    EXPECT_GT(second, milliseconds(300));
    EXPECT_LT(second, milliseconds(1000));
    EXPECT_GT(ended, milliseconds(700));
    EXPECT_LT(ended, milliseconds(1800));
    EXPECT_FALSE(State().repeater->isStarted());
}

TEST_F(RealTimerTest, AStepDuringARunStopsItAndShowsExactlyOneRegion) {
    pick(WalkCell);
    RunLocked(RunAction);
    ASSERT_TRUE(waitFor([&] { return recorder.shown(0).size() == 1; }, std::chrono::seconds(2)));
    RunLocked(StepAction);
    EXPECT_FALSE(State().running);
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
    constexpr long long stepPressed = -1;
    constexpr long long stopped = -2;
    constexpr long long started = -3;
    std::vector<long long> log; // regions and markers, in order; written under uiLock
    State().views[0].pane->setRegionObserver(
        [&log](RegionNumber region) { log.push_back(region); });
    recorder.forget();

    auto press = [&](auto action, bool isStep) {
        std::scoped_lock lock(toolkit::uiLock());
        if (isStep) {
            log.push_back(stepPressed);
        }
        action(*State().controller->form);
        log.push_back(State().running ? started : stopped);
    };
    std::uint32_t seed = 12345;
    auto nextRandom = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 100;
    };
    for (int round = 0; round < 500; ++round) {
        const auto choice = nextRandom();
        if (choice < 50) {
            press(RunAction, false);
        } else if (choice < 75) {
            press(StepAction, true);
        } else if (choice < 85) {
            browser().selectOnly(WalkCell);
            press(PickAction, false);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (nextRandom() % 20)));
    }
    press(PickAction, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::scoped_lock lock(toolkit::uiLock());
    EXPECT_FALSE(State().running);
    bool isStopped = true;
    long long previous = stopped;
    std::vector<long long> regions;
    for (std::size_t index = 0; index < log.size(); ++index) {
        const long long entry = log[index];
        if (entry == stopped || entry == started) {
            isStopped = entry == stopped;
        } else if (entry >= 0) {
            EXPECT_TRUE(!isStopped || previous == stepPressed)
                << "region " << entry << " shown by a stopped run at " << index;
            regions.push_back(entry);
        }
        previous = entry;
    }
    // A pick restarts the walk at 5; otherwise each region follows the one before in 5, 9, 3.
    for (std::size_t index = 1; index < regions.size(); ++index) {
        const long long before = regions[index - 1];
        const long long after = regions[index];
        const bool follows = (before == 3 && after == 5) || (before == 5 && after == 9) ||
                             (before == 9 && after == 3) || after == 5;
        EXPECT_TRUE(follows) << "region " << after << " after " << before << " at " << index;
    }
    EXPECT_GT(regions.size(), 50u);
}

// --- Keys --------------------------------------------------------------------------------------

enum class Window { Views, Controller };
enum class Effect { Stepped, Running, Reparsed, Exited };

struct KeyCase {
    const char* title;
    Window window;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Effect effect;
};

class KeyTest : public WalkThroughTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, PressesTheButtonOfItsAction) {
    const KeyCase& c = GetParam();
    pick(WalkCell);
    QWidget* window = c.window == Window::Views ? State().viewsWindow->widget()
                                                : State().controller->form->widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto typescriptBefore = TypescriptText().size();

    QTest::keyClick(window, c.key, c.modifiers);

    std::scoped_lock lock(toolkit::uiLock());
    switch (c.effect) {
    case Effect::Stepped:
        EXPECT_EQ(recorder.shown(0), (Regions{5}));
        break;
    case Effect::Running:
        EXPECT_TRUE(State().running);
        break;
    case Effect::Reparsed:
        EXPECT_NE(TypescriptText().find("Reloading file", typescriptBefore), std::string::npos);
        break;
    case Effect::Exited:
        EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
        EXPECT_TRUE(toolkit::isWindowDeleted(*State().viewsWindow));
        break;
    }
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
        KeyCase{"RInViews", Window::Views, Qt::Key_R, Qt::NoModifier, Effect::Running},
        KeyCase{"CtrlRInController", Window::Controller, Qt::Key_R, Qt::ControlModifier,
                Effect::Reparsed},
        KeyCase{"CtrlQInViews", Window::Views, Qt::Key_Q, Qt::ControlModifier, Effect::Exited}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(WalkThroughTest, ZoomKeysResizeEveryPaneTogetherFromEitherWindow) {
    QWidget* views = State().viewsWindow->widget();
    QWidget* controller = State().controller->form->widget();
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

    EXPECT_EQ(larger[0], before[0] + 2);
    EXPECT_EQ(larger[0], larger[1]);
    EXPECT_EQ(smaller[1], before[1] + 1);
    EXPECT_EQ(pointSizes(), before);
}

TEST_F(WalkThroughTest, ExitDuringARunEndsTheWaitAndEverythingIsReleased) {
    State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(5));
    pick(WalkCell);
    RunLocked(RunAction);
    QTimer::singleShot(100, [] { RunLocked(ExitAction); });
    toolkit::awaitDelete(*State().controller->form);
    EXPECT_FALSE(State().running);
    ReleaseState();
    EXPECT_EQ(State().repeater, nullptr);
    EXPECT_TRUE(State().views.empty());
}

// --- Reparse and exit -------------------------------------------------------------------------

class ReparseTest : public WalkThroughTest {
protected:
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

    EXPECT_EQ(typescriptSinceStartUp().rfind(
                  "Reloading file " + second_ + " ...\nReloading file " + first_ + " ...\n", 0),
              0u);
    ASSERT_EQ(State().views.size(), 2u);
    EXPECT_NE(State().views[0].pane.get(), oldSecond);
    EXPECT_NE(State().views[1].pane.get(), oldFirst);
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

TEST_F(ReparseTest, TheRefillsPickStandsSoStepGoesOn) {
    pick(WalkCell);
    RunLocked(ReparseAction);
    // Same number of names: the selected cell stays and is picked again.
    EXPECT_EQ(browser().firstSelected(), WalkCell);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(remaining(), (Regions{5, 9}));
    recorder.attach();
    RunLocked(StepAction);
    EXPECT_EQ(recorder.shown(0), (Regions{5}));
}

TEST_F(ReparseTest, ADifferentNumberOfNamesPicksTheFirst) {
    pick(WalkCell);
    write(second_, "# @proc Aardvark\nx  # @1\n");
    RunLocked(ReparseAction);
    EXPECT_EQ(browser().firstSelected(), 0);
    EXPECT_EQ(State().currentProcedure, "Aardvark");
}

TEST_F(ReparseTest, AFileThatCannotBeReadAgainKeepsItsOldPane) {
    markTypescript();
    const auto oldSecond = State().views[0].pane;
    std::filesystem::remove(second_);
    RunLocked(ReparseAction);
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
    std::filesystem::create_directory(first_);
    RunLocked(ReparseAction);
    EXPECT_EQ(State().views[1].pane, oldFirst);
    EXPECT_NE(TypescriptText().find("*** OSError.E on file " + first_ + "\n"), std::string::npos);
}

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
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().viewsWindow));
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
    // The program keeps its panes until it ends.
    EXPECT_EQ(Entered(State().views[0]), "Walk");
}

} // namespace
} // namespace palimbo
