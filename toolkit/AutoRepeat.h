// A timer that calls repeat() on a thread of its own, first after a wait, then once per period.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace toolkit {

// After start(), repeat() runs on the timer's own thread, without uiLock: first after the first
// wait, then once per period, against absolute deadlines (the k-th call is due at start + first
// wait + k * period, so lateness never accumulates; after setPeriod the grid goes on from the
// last deadline with the new period), until stop(). A call that is late by more than a period
// does not cause a burst of catch-up calls: missed deadlines are skipped.
//
// stop() may be called from inside repeat() and with uiLock held; it never waits for a repeat()
// under way. start() after stop() begins a new run; this works any number of times.
class AutoRepeat {
public:
    using Milliseconds = std::chrono::milliseconds;

    AutoRepeat();
    // Calls shutDown(). By then the subclass part is already gone, so a subclass must call
    // shutDown() in its own destructor, or a repeat() under way would run on a destroyed object.
    virtual ~AutoRepeat();
    AutoRepeat(const AutoRepeat&) = delete;
    AutoRepeat& operator=(const AutoRepeat&) = delete;

    // Sets the first wait and the period; takes effect at the next start(). A negative wait
    // counts as 0, a period below 1 ms as 1 ms.
    void initialise(Milliseconds firstWait, Milliseconds period);

    // Changes the period alone, also of the run under way: its next call comes the new period
    // after the deadline of the call before (at once when that moment has passed), and the
    // calls after it keep the new period. Before the run's first call the first wait still
    // counts. A period below 1 ms counts as 1 ms. Never waits; any thread, with or without
    // uiLock.
    void setPeriod(Milliseconds period);

    // Begins a run (or restarts the current one from now). Never waits. The timer's thread is
    // made on the first start(); does nothing after shutDown().
    void start();
    // Ends the current run: no further repeat() call of it begins. Never waits.
    void stop();

    bool isStarted() const;

    // For use inside repeat(): true while the run that made this call has not been stopped or
    // restarted since. A call that began just before a stop, and is only now getting a lock the
    // stopping thread held, sees false.
    bool isCallCurrent() const;

protected:
    // The timer's step, overridden by subclasses. Runs on the timer's own thread.
    virtual void repeat() = 0;

    // Stops the timer for good and joins its thread, waiting for a repeat() under way to end.
    // Idempotent. Subclass destructors call it first. Must not be called from inside repeat(),
    // nor while holding a lock that repeat() may be waiting for (uiLock, say).
    void shutDown();

private:
    void run();
    // What ended a wait for a deadline.
    enum class Wake { DeadlineCame, PeriodChanged, RunEnded };
    // Waits until `deadline`, until the period is no longer `period` or until the run
    // `generation` ends.
    Wake waitForDeadline(std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point deadline, Milliseconds period,
                         std::uint64_t generation);

    // Guards the run's state below; may be taken under uiLock, and is let go of while repeat()
    // runs (see the lock table in docs/ARCHITECTURE.md).
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Milliseconds firstWait_{0};
    Milliseconds period_{1000};
    std::uint64_t generation_ = 0; // bumped by every start and stop (under mutex_)
    bool started_ = false;         // under mutex_
    bool quitting_ = false;        // under mutex_
    std::chrono::steady_clock::time_point startTime_; // under mutex_
    std::uint64_t callGeneration_ = 0; // the generation of the call under way (under mutex_)
    std::thread thread_;               // made by the first start(), joined by shutDown()
};

} // namespace toolkit
