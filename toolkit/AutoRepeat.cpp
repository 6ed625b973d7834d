// The auto-repeat timer: one thread per timer, waking at absolute deadlines.
#include "AutoRepeat.h"

#include <algorithm>
#include <optional>

namespace toolkit {

using Clock = std::chrono::steady_clock;

AutoRepeat::AutoRepeat() = default;

AutoRepeat::~AutoRepeat() {
    shutDown();
}

void AutoRepeat::initialise(Milliseconds firstWait, Milliseconds period) {
    std::scoped_lock lock(mutex_);
    firstWait_ = std::max(firstWait, Milliseconds{0});
    period_ = std::max(period, Milliseconds{1});
}

void AutoRepeat::setPeriod(Milliseconds period) {
    std::scoped_lock lock(mutex_);
    period_ = std::max(period, Milliseconds{1});
    wake_.notify_all();
}

void AutoRepeat::start() {
    std::scoped_lock lock(mutex_);
    if (quitting_) {
        return;
    }
    started_ = true;
    ++generation_;
    startTime_ = Clock::now();
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void AutoRepeat::stop() {
    // Only ever takes mutex_, which the timer thread never holds while repeat() runs: this is
    // what lets stop() be called from inside repeat() or while repeat() waits for uiLock.
    std::scoped_lock lock(mutex_);
    if (!started_) {
        return;
    }
    started_ = false;
    ++generation_;
    wake_.notify_all();
}

bool AutoRepeat::isStarted() const {
    std::scoped_lock lock(mutex_);
    return started_;
}

bool AutoRepeat::isCallCurrent() const {
    std::scoped_lock lock(mutex_);
    return started_ && callGeneration_ == generation_;
}

void AutoRepeat::shutDown() {
    {
        std::scoped_lock lock(mutex_);
        quitting_ = true;
        started_ = false;
        ++generation_;
        wake_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

AutoRepeat::Wake AutoRepeat::waitForDeadline(std::unique_lock<std::mutex>& lock,
                                             Clock::time_point deadline, Milliseconds period,
                                             std::uint64_t generation) {
    const bool interrupted = wake_.wait_until(lock, deadline, [&] {
        return quitting_ || generation_ != generation || period_ != period;
    });
    if (!interrupted) {
        return Wake::DeadlineCame;
    }
    return quitting_ || generation_ != generation ? Wake::RunEnded : Wake::PeriodChanged;
}

void AutoRepeat::run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        wake_.wait(lock, [this] { return quitting_ || started_; });
        if (quitting_) {
            return;
        }
        // One run: from this start until the next start, stop or shut-down.
        const std::uint64_t generation = generation_;
        Milliseconds period = period_;
        Clock::time_point deadline = startTime_ + firstWait_;
        // The deadline of the last call made, from which a new period counts.
        std::optional<Clock::time_point> lastDeadline;
        for (;;) {
            const Wake wake = waitForDeadline(lock, deadline, period, generation);
            if (wake == Wake::RunEnded) {
                break;
            }
            if (wake == Wake::PeriodChanged) {
                // A shorter period whose next deadline has passed already calls at once, and
                // the grid goes on from then: one call, not the burst that deadlines long past
                // would make.
                period = period_;
                if (lastDeadline) {
                    deadline = std::max(*lastDeadline + period, Clock::now());
                }
                continue;
            }
            callGeneration_ = generation;
            lock.unlock();
            repeat();
            lock.lock();
            // Deadlines stay on the grid of the period from the last one, so a late call does
            // not delay the ones after it. When the call overran by more than a period, the
            // deadlines it covered are skipped but the latest one, so the run goes on with a
            // single late call instead of a burst.
            period = period_;
            deadline += period;
            const Clock::time_point now = Clock::now();
            if (now - deadline >= period) {
                deadline += ((now - deadline) / period) * period;
            }
            lastDeadline = deadline - period;
        }
    }
}

} // namespace toolkit
