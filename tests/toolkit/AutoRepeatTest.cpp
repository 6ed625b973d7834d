// Tests of the auto-repeat timer: its schedule, stopping from anywhere, restarting.
#include "toolkit/AutoRepeat.h"
#include "toolkit/UiLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace toolkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records when each repeat() began and runs an optional step inside it.
class RecordingRepeat : public AutoRepeat {
public:
    using Step = std::function<void(RecordingRepeat&, std::size_t callIndex)>;

    explicit RecordingRepeat(Step step = {}) : step_(std::move(step)) {}
    ~RecordingRepeat() override { shutDown(); }

    std::vector<Clock::time_point> calls() const {
        std::scoped_lock lock(mutex_);
        return calls_;
    }
    std::size_t callCount() const { return calls().size(); }

    // Waits (without processing anything) until at least `count` calls have begun.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }

protected:
    void repeat() override {
        std::size_t index = 0;
        {
            std::scoped_lock lock(mutex_);
            index = calls_.size();
            calls_.push_back(Clock::now());
        }
        changed_.notify_all();
        if (step_) {
            step_(*this, index);
        }
    }

private:
    Step step_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Clock::time_point> calls_;
};

// Scheduling slack: generous, so that a loaded two-core machine cannot fail the tests.
constexpr auto slack = 400ms;

TEST(AutoRepeatTest, CallsKeepToTheirDeadlinesWithoutDrift) {
    // Each call takes most of a period. A timer that waited a period after each call, instead of
    // until the next absolute deadline, would be 15 ms late per call: 735 ms by the 50th.
    constexpr auto period = 20ms;
    RecordingRepeat timer([](RecordingRepeat&, std::size_t) { std::this_thread::sleep_for(15ms); });
    timer.initialise(0ms, period);
    const Clock::time_point before = Clock::now();
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(50, 10s));
    timer.stop();
    const std::vector<Clock::time_point> calls = timer.calls();
    for (std::size_t k = 0; k < 50; ++k) {
        EXPECT_GE(calls[k], before + k * period) << "call " << k << " came early";
    }
    EXPECT_LT(calls[49] - before, 49 * period + slack) << "the calls drifted";
}

struct FirstWaitCase {
    const char* title;
    std::chrono::milliseconds firstWait;
    std::chrono::milliseconds period;
};

class FirstWaitTest : public ::testing::TestWithParam<FirstWaitCase> {};

TEST_P(FirstWaitTest, FirstCallComesAfterTheFirstWaitThenOncePerPeriod) {
    const FirstWaitCase& c = GetParam();
    RecordingRepeat timer;
    timer.initialise(c.firstWait, c.period);
    const Clock::time_point before = Clock::now();
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(3));
    timer.stop();
    const std::vector<Clock::time_point> calls = timer.calls();
    EXPECT_GE(calls[0], before + c.firstWait);
    EXPECT_LT(calls[0], before + c.firstWait + slack);
    EXPECT_GE(calls[1], before + c.firstWait + c.period);
    EXPECT_GE(calls[2], before + c.firstWait + 2 * c.period);
}

INSTANTIATE_TEST_SUITE_P(Waits, FirstWaitTest,
                         ::testing::Values(FirstWaitCase{"NoWait", 0ms, 50ms},
                                           FirstWaitCase{"WaitLongerThanPeriod", 150ms, 30ms},
                                           FirstWaitCase{"WaitShorterThanPeriod", 10ms, 100ms}),
                         [](const auto& info) { return std::string(info.param.title); });

// A period changed while a run goes on: the next call comes the new period after the last
// deadline (at once if that moment has passed), and the calls after it keep the new period.
struct PeriodChangeCase {
    const char* title;
    std::chrono::milliseconds firstWait;
    std::chrono::milliseconds period;
    std::size_t callsBeforeTheChange; // 0: changed before the run's first call
    std::chrono::milliseconds waitBeforeTheChange;
    std::chrono::milliseconds newPeriod;
    // When the first call after the change is due, from the deadline of the call before it (or
    // from the start, for a change before the first call), and when the one after that is due.
    std::chrono::milliseconds nextCallAfter;
};

void PrintTo(const PeriodChangeCase& input, std::ostream* output) {
    *output << input.title;
}

class PeriodChangeTest : public ::testing::TestWithParam<PeriodChangeCase> {};

// How many times a case is set up again when the machine was too busy to make the change between
// the calls it is meant to fall between.
constexpr int changeAttempts = 10;

TEST_P(PeriodChangeTest, TheNextCallsKeepTheNewPeriod) {
    const PeriodChangeCase& c = GetParam();
    for (int attempt = 1;; ++attempt) {
        RecordingRepeat timer;
        timer.initialise(c.firstWait, c.period);
        const Clock::time_point started = Clock::now();
        timer.start();
        if (c.callsBeforeTheChange > 0) {
            ASSERT_TRUE(timer.waitForCalls(c.callsBeforeTheChange));
        }
        std::this_thread::sleep_for(c.waitBeforeTheChange);
        const Clock::time_point changed = Clock::now();
        timer.setPeriod(c.newPeriod);
        const Clock::time_point changeMade = Clock::now();
        // The old period's next call is due no earlier than this; a change made by then is one
        // the timer had before that call could begin. A test thread held up longer than the old
        // period (a busy machine) lets one more call of the old period in first: the case did not
        // happen, and is set up again.
        const Clock::time_point oldPeriodsNextCall =
            started + c.firstWait + static_cast<int>(c.callsBeforeTheChange) * c.period;
        if (changeMade >= oldPeriodsNextCall) {
            timer.stop();
            ASSERT_LT(attempt, changeAttempts) << "never made the change between the calls";
            continue;
        }
        ASSERT_TRUE(timer.waitForCalls(c.callsBeforeTheChange + 2));
        timer.stop();
        const std::vector<Clock::time_point> calls = timer.calls();
        const Clock::time_point lastDeadline =
            c.callsBeforeTheChange == 0
                ? started
                : started + c.firstWait + static_cast<int>(c.callsBeforeTheChange - 1) * c.period;
        const Clock::time_point nextDue = std::max(lastDeadline + c.nextCallAfter, changed);
        const Clock::time_point next = calls[c.callsBeforeTheChange];
        EXPECT_GE(next, nextDue);
        EXPECT_LT(next, nextDue + slack);
        const Clock::time_point afterNext = calls[c.callsBeforeTheChange + 1];
        // Counted from the deadline, not from the call: a call made late on a busy machine is
        // followed by one that keeps to its own deadline, so the gap between the two may be
        // shorter.
        EXPECT_GE(afterNext - nextDue, c.newPeriod - 5ms) << "two calls came together";
        EXPECT_LT(afterNext - next, c.newPeriod + slack);
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PeriodChangeTest,
    ::testing::Values(
        // 1 s to 50 ms just after the first call: the second comes 50 ms after it, not 1 s.
        PeriodChangeCase{"Shortened", 0ms, 1000ms, 1, 0ms, 50ms, 50ms},
        // 100 ms to 250 ms after two calls: the third comes 250 ms after the second's deadline.
        PeriodChangeCase{"Lengthened", 0ms, 100ms, 2, 0ms, 250ms, 250ms},
        // Shortened to 100 ms 300 ms after the call: due long ago, so at once, and once only.
        PeriodChangeCase{"ShortenedPastItsDeadline", 0ms, 2000ms, 1, 300ms, 100ms, 0ms},
        // Before the first call, the first wait still counts.
        PeriodChangeCase{"BeforeTheFirstCall", 200ms, 1000ms, 0, 0ms, 60ms, 200ms}),
    [](const auto& info) { return std::string(info.param.title); });

// The earliest the first deadline after `moment` can be, for a run whose calls are due at
// start + k * period, all that is known of start being that it lies in [earliest, latest]. A later
// start moves that deadline later, until the deadline before it passes the moment.
Clock::time_point earliestDeadlineAfter(Clock::time_point moment, Clock::time_point earliest,
                                        Clock::time_point latest, Clock::duration period) {
    const Clock::time_point onTheEarliestGrid =
        earliest + ((moment - earliest) / period + 1) * period;
    const Clock::duration sinceTheDeadlineBefore = moment - (onTheEarliestGrid - period);
    return latest - earliest > sinceTheDeadlineBefore ? moment : onTheEarliestGrid;
}

TEST(AutoRepeatTest, LongCallIsFollowedByOneLateCallNotABurst) {
    constexpr auto period = 100ms;
    Clock::time_point longCallEnd;
    std::mutex endMutex;
    RecordingRepeat timer([&](RecordingRepeat&, std::size_t index) {
        if (index != 0) {
            return;
        }
        std::this_thread::sleep_for(450ms); // past the deadlines at 100, 200, 300 and 400 ms
        std::scoped_lock lock(endMutex);
        longCallEnd = Clock::now();
    });
    timer.initialise(0ms, period);
    const Clock::time_point before = Clock::now();
    timer.start();
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(timer.waitForCalls(4));
    timer.stop();
    const std::vector<Clock::time_point> calls = timer.calls();
    std::scoped_lock lock(endMutex);
    // The deadlines the long call overran are skipped but the last, made up at once by the one
    // late call; the calls after it keep to the deadlines after the long call's end. Measured
    // against those deadlines rather than against the late call, which a busy machine may hold
    // up until just before the next deadline, or which the long call may end just before (when
    // the first call itself began late).
    const Clock::time_point nextDeadline =
        earliestDeadlineAfter(longCallEnd, before, after, period);
    EXPECT_GE(calls[2], nextDeadline) << "missed deadlines were made up in a burst";
    EXPECT_GE(calls[3], nextDeadline + period) << "the run did not go back to its schedule";
}

TEST(AutoRepeatTest, StopFromInsideRepeatEndsTheRun) {
    RecordingRepeat timer([](RecordingRepeat& self, std::size_t index) {
        if (index == 2) {
            self.stop();
        }
    });
    timer.initialise(0ms, 10ms);
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(3));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(timer.callCount(), 3u);
    EXPECT_FALSE(timer.isStarted());
}

TEST(AutoRepeatTest, CallIsCurrentWhileItsRunGoesOn) {
    std::atomic<bool> current{false};
    RecordingRepeat timer(
        [&](RecordingRepeat& self, std::size_t) { current = self.isCallCurrent(); });
    timer.initialise(0ms, 20ms);
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(2));
    timer.stop();
    EXPECT_TRUE(current);
}

// The timer's step takes uiLock, as the program's does, while the test thread holds it.
TEST(AutoRepeatTest, StopWhileARepeatWaitsForTheLockReturnsAtOnceAndTheCallIsStale) {
    std::atomic<bool> entered{false};
    std::atomic<int> staleCalls{0};
    std::atomic<int> currentCalls{0};
    RecordingRepeat timer([&](RecordingRepeat& self, std::size_t) {
        entered = true;
        std::scoped_lock lock(uiLock());
        (self.isCallCurrent() ? currentCalls : staleCalls)++;
    });
    timer.initialise(0ms, 20ms);

    std::unique_lock held(uiLock());
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(1));
    while (!entered) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(20ms); // let the call reach the lock

    // stop() on a thread of its own, so that a stop that waited for the call would show as a
    // timeout here, and be released by letting go of the lock, rather than hang the tests.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool stopped = false;
    const Clock::time_point before = Clock::now();
    std::thread stopper([&] {
        timer.stop();
        std::scoped_lock lock(doneMutex);
        stopped = true;
        doneChanged.notify_all();
    });
    bool returnedInTime = false;
    {
        std::unique_lock lock(doneMutex);
        returnedInTime = doneChanged.wait_for(lock, 2s, [&] { return stopped; });
    }
    const auto stopTook = Clock::now() - before;
    held.unlock();
    stopper.join();
    EXPECT_TRUE(returnedInTime) << "stop() waited for the call under way";
    EXPECT_LT(stopTook, slack);

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(timer.callCount(), 1u) << "a call began after the stop";
    EXPECT_EQ(staleCalls, 1);
    EXPECT_EQ(currentCalls, 0);
}

TEST(AutoRepeatTest, RestartsAfterStopAnyNumberOfTimes) {
    RecordingRepeat timer;
    timer.initialise(0ms, 10ms);
    for (int round = 0; round < 5; ++round) {
        const std::size_t before = timer.callCount();
        timer.start();
        EXPECT_TRUE(timer.isStarted());
        ASSERT_TRUE(timer.waitForCalls(before + 2)) << "round " << round;
        timer.stop();
        EXPECT_FALSE(timer.isStarted());
        // A call that had already begun may still finish; none begins after it.
        std::this_thread::sleep_for(30ms);
        const std::size_t afterStop = timer.callCount();
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(timer.callCount(), afterStop) << "round " << round;
    }
}

TEST(AutoRepeatTest, StartWhileStartedRestartsTheRunFromNow) {
    RecordingRepeat timer;
    timer.initialise(300ms, 50ms);
    timer.start();
    std::this_thread::sleep_for(150ms);
    const Clock::time_point restart = Clock::now();
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(1));
    timer.stop();
    EXPECT_GE(timer.calls()[0], restart + 300ms)
        << "the first wait was not counted from the restart";
}

TEST(AutoRepeatTest, StopWithoutStartAndStopTwiceAreHarmless) {
    RecordingRepeat timer;
    timer.stop();
    timer.initialise(0ms, 10ms);
    timer.start();
    ASSERT_TRUE(timer.waitForCalls(1));
    timer.stop();
    timer.stop();
    EXPECT_FALSE(timer.isStarted());
}

TEST(AutoRepeatTest, DestroyingATimerWaitsForTheCallUnderWayAndCallsNoMore) {
    std::atomic<bool> callFinished{false};
    auto timer = std::make_unique<RecordingRepeat>([&](RecordingRepeat&, std::size_t) {
        std::this_thread::sleep_for(100ms);
        callFinished = true;
    });
    timer->initialise(0ms, 10ms);
    timer->start();
    ASSERT_TRUE(timer->waitForCalls(1));
    timer.reset();
    EXPECT_TRUE(callFinished) << "the timer went while its call was still running";
}

} // namespace
} // namespace toolkit
