// An action that fails unexpectedly, however the user reached it: said in the typescript and on
// standard error, a run stopped, and the program going on.
#include "PalimboTestSupport.h"

#include "io/BaseWriter.h"
#include "toolkit/Keys.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QListView>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace palimbo {
namespace {

using namespace std::chrono_literals;
using testing::Fixture;
using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;

constexpr int walkCell = 3; // Walk, with the regions 3, 5 and 9
const std::string failure = "the pane cannot show the region";

// How the user reaches the failing action.
enum class Route { StepButton, StepKey, BrowserClick, KeysOfTheirOwn, TimerStep, Reparse };

struct FailureCase {
    const char* title;
    Route route;
    // What the messages name as failed, and why.
    std::string action;
    std::string reason = failure;
};

void PrintTo(const FailureCase& input, std::ostream* output) {
    *output << input.title;
}

class ActionFailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(StartUpWith({Fixture("walk/first.c"), Fixture("walk/second.py")}),
                  StartUpOutcome::WindowsShown);
        pickWalk();
    }
    void TearDown() override { ReleaseState(); }

    static void pickWalk() {
        State().controller->procedures.selectOnly(walkCell);
        RunLocked(PickAction);
    }
    // Every pane fails whenever it is asked to show a region, until letThePanesWork.
    static void makeThePanesFail() {
        for (const auto& view : State().views) {
            view.pane->setRegionObserver([](RegionNumber) { throw std::runtime_error(failure); });
        }
    }
    static void letThePanesWork() {
        for (const auto& view : State().views) {
            view.pane->setRegionObserver({});
        }
    }
    static void activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static QAbstractButton& stepButton() {
        return *qobject_cast<QAbstractButton*>(State().controller->step.widget());
    }
    static bool running() {
        std::scoped_lock lock(toolkit::uiLock());
        return State().running;
    }
    // Keeps the event loop going until the typescript holds `text` or two seconds pass.
    static bool awaitTypescript(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (TypescriptText().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Brings the program to a run under way, then makes the action of the case fail through its
    // route.
    static void failThroughTheRoute(Route route) {
        // The timer calls on its own only where it is the route; elsewhere the run is merely on.
        if (route == Route::TimerStep) {
            State().repeater->initialise(0ms, 10ms);
        } else {
            State().repeater->initialise(1h, 1h);
        }
        if (route != Route::Reparse) {
            makeThePanesFail();
        }
        RunLocked(RunAction);
        // The timer's own first step may already have failed and stopped the run by now; that
        // it did so the typescript shows, so only the other routes look for the run here.
        if (route != Route::TimerStep) {
            ASSERT_TRUE(running());
        }
        QWidget* views = State().viewsFrame->widget();
        QListView* list = qobject_cast<QListView*>(State().controller->procedures.widget());
        switch (route) {
        case Route::StepButton:
            QTest::mouseClick(&stepButton(), Qt::LeftButton);
            break;
        case Route::StepKey:
            activate(views);
            QTest::keyClick(views, Qt::Key_Space);
            break;
        case Route::BrowserClick:
            // Picking shows no region, so here the pick itself is made to fail.
            toolkit::attachAction(*State().controller->form, State().controller->procedures,
                                  [](toolkit::Form&) { throw std::runtime_error(failure); });
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(walkCell, 0)).center());
            break;
        case Route::KeysOfTheirOwn:
            toolkit::attachKeys(*State().viewsFrame, "F9",
                                [] { throw std::runtime_error(failure); });
            activate(views);
            QTest::keyClick(views, Qt::Key_F9);
            break;
        case Route::TimerStep:
            break;
        case Route::Reparse:
            // The typescript's writer fails a write on a thread asked to stop.
            io::requestInterruption();
            QTest::mouseClick(qobject_cast<QAbstractButton*>(State().controller->reparse.widget()),
                              Qt::LeftButton);
            break;
        }
    }
};

TEST_P(ActionFailureTest, IsSaidInBothPlacesStopsTheRunAndTheProgramGoesOn) {
    const FailureCase& c = GetParam();
    ::testing::internal::CaptureStderr();
    failThroughTheRoute(c.route);
    const std::string what = c.action + ": " + c.reason + "\n";
    const std::string line = "*** Unexpected error in " + what;
    const bool said = awaitTypescript(line);
    // A run that went on would fail again at every call of the timer.
    std::this_thread::sleep_for(c.route == Route::TimerStep ? 100ms : 0ms);
    const std::string standardError = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(said) << TypescriptText();
    EXPECT_EQ(standardError, "Palimbo: unexpected error in " + what);
    const std::string typescript = TypescriptText();
    EXPECT_EQ(typescript.find(line), typescript.size() - line.size())
        << "said more than once, or something came after:\n"
        << typescript;
    EXPECT_FALSE(running());
    EXPECT_FALSE(State().repeater->isStarted());

    // The controls work as before.
    letThePanesWork();
    pickWalk();
    QTest::mouseClick(&stepButton(), Qt::LeftButton);
    std::scoped_lock lock(toolkit::uiLock());
    for (const auto& view : State().views) {
        EXPECT_EQ(view.pane->model().highlightedRegion(), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, ActionFailureTest,
    ::testing::Values(
        FailureCase{"StepButton", Route::StepButton, "the action of the \"step\" button"},
        FailureCase{"StepKey", Route::StepKey, "the action of the \"step\" button"},
        FailureCase{"BrowserClick", Route::BrowserClick,
                    "the action of the \"procedures\" browser"},
        FailureCase{"KeysOfTheirOwn", Route::KeysOfTheirOwn, "the action of the keys \"F9\""},
        FailureCase{"TimerStep", Route::TimerStep, "the timer's step"},
        FailureCase{"ReparseButton", Route::Reparse, "the action of the \"reparse\" button",
                    "the writing thread was interrupted"}),
    [](const auto& info) { return std::string(info.param.title); });

class ActionFailureReportTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseState(); }
};

// A message quotes the exception's text on one line, whatever line breaks that holds.
TEST_F(ActionFailureReportTest, AReasonOfSeveralLinesIsWrittenOnOne) {
    ASSERT_EQ(StartUpWith({Fixture("walk/first.c")}), StartUpOutcome::WindowsShown);
    ::testing::internal::CaptureStderr();
    toolkit::runGuarded("the test's action",
                        [] { throw std::runtime_error("first line\nsecond line\r\n"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Palimbo: unexpected error in the test's action: first line second line  \n");
    const std::string typescript = TypescriptText();
    const std::string line =
        "*** Unexpected error in the test's action: first line second line  \n";
    EXPECT_EQ(typescript.substr(typescript.size() - line.size()), line);
}

} // namespace
} // namespace palimbo
