// Tests of work on a thread of its own: its outcome told on the GUI thread under uiLock, dropped
// once abandoned, and how long abandoning waits.
#include "TestSupport.h"

#include "toolkit/ActionGuard.h"
#include "toolkit/BackgroundTask.h"
#include "toolkit/UiLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace toolkit {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundTask, TellsItsOutcomeOnTheGuiThreadUnderUiLock) {
    std::thread::id workedOn;
    bool told = false;
    bool toldOnTheGuiThread = false;
    bool toldUnderTheLock = false;
    BackgroundTask task(
        "the test's task",
        [&workedOn, &told, &toldOnTheGuiThread, &toldUnderTheLock](TaskControl&) -> TaskOutcome {
            workedOn = std::this_thread::get_id();
            return [&] {
                told = true;
                toldOnTheGuiThread = onGuiThread();
                toldUnderTheLock = !testing::lockIsFreeForOtherThreads(uiLock());
            };
        });
    ASSERT_TRUE(testing::processEventsUntil([&told] { return told; }));
    EXPECT_FALSE(task.isRunning());
    EXPECT_NE(workedOn, std::this_thread::get_id());
    EXPECT_TRUE(toldOnTheGuiThread);
    EXPECT_TRUE(toldUnderTheLock);
}

// Abandoned, the work is asked to stop, abandon() waits until it has, and its outcome is dropped.
TEST(BackgroundTask, AbandonedItStopsAndTellsNothing) {
    std::promise<void> started;
    bool told = false;
    BackgroundTask task("the test's task", [&started, &told](TaskControl& control) -> TaskOutcome {
        started.set_value();
        while (!control.isAbandoned()) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(50ms); // stopping takes a moment, which abandon() waits for
        return [&told] { told = true; };
    });
    started.get_future().wait();
    EXPECT_TRUE(task.abandon(10s));
    EXPECT_FALSE(task.isRunning());
    testing::processEventsUntil([] { return false; }, 100ms);
    EXPECT_FALSE(told);
}

// A work that may be left behind is not waited for; abandoned before it says so, it is told to
// stop instead.
TEST(BackgroundTask, AbandoningWaitsForNoWorkLeftBehind) {
    std::promise<void> leftBehind;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<bool> refused{false};
    {
        BackgroundTask task("the test's task",
                            [&leftBehind, released](TaskControl& control) -> TaskOutcome {
                                if (control.mayBeLeftBehind()) {
                                    leftBehind.set_value();
                                    released.wait(); // as a write waiting for a pipe's reader
                                }
                                return {};
                            });
        leftBehind.get_future().wait();
        EXPECT_TRUE(task.abandon(10s));
        EXPECT_TRUE(task.isRunning());
    }
    release->set_value();

    std::promise<void> abandoned;
    std::shared_future<void> wasAbandoned = abandoned.get_future().share();
    BackgroundTask task("the test's task", [wasAbandoned, &refused](TaskControl& control) {
        wasAbandoned.wait();
        refused = !control.mayBeLeftBehind();
        return TaskOutcome();
    });
    // Abandoned first: the work has not returned yet, and is let go on only below.
    EXPECT_FALSE(task.abandon(0ms));
    abandoned.set_value();
    EXPECT_TRUE(task.abandon(10s));
    EXPECT_TRUE(refused);
}

TEST(BackgroundTask, AnExceptionOfTheWorkIsReportedAsAFailureOfTheTask) {
    std::string reported;
    setFailureReporter([&reported](const ActionFailure& failure) {
        reported = failure.action + ": " + failure.reason;
    });
    BackgroundTask task("the test's task", [](TaskControl&) -> TaskOutcome {
        throw std::runtime_error("the disk caught fire");
    });
    EXPECT_TRUE(testing::processEventsUntil([&reported] { return !reported.empty(); }));
    EXPECT_EQ(reported, "the test's task: the disk caught fire");
    setFailureReporter({});
}

} // namespace
} // namespace toolkit
