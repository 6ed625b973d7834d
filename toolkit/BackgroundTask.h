// Work that must not hold up the windows, on a thread of its own, its end told on the GUI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace toolkit {

// What a task's work may ask and say while it runs on its own thread. Thread-safe.
class TaskControl {
public:
    struct Shared;
    explicit TaskControl(std::shared_ptr<Shared> shared);

    // True once the task has been abandoned: the work should stop as soon as it can, and what it
    // would tell the GUI thread is dropped.
    bool isAbandoned() const;
    // Says that from here on the work uses only what it owns and the operating system, so it may
    // be left running when the program ends: abandon() waits for it no longer (a write that waits
    // for a named pipe's reader). False, and nothing changes, once the task has been abandoned:
    // the work should stop then.
    bool mayBeLeftBehind();

private:
    std::shared_ptr<Shared> shared_;
};

// What a task's work gives back to be done on the GUI thread once it is over (saying what came of
// it, say); empty for nothing.
using TaskOutcome = std::function<void()>;

// Runs one piece of work on a thread of its own. Made, asked and destroyed on the GUI thread (or
// by whichever thread ends the process, for abandon()).
class BackgroundTask {
public:
    // Starts `work` on a thread of its own. Once it has returned, what it gave back runs on the
    // GUI thread through runGuarded (with uiLock held, a failure reported as a failure of
    // `action`; an exception the work let out is reported the same way), unless the task has
    // been abandoned by then. The work runs without uiLock: it must use only what it owns.
    BackgroundTask(std::string action, std::function<TaskOutcome(TaskControl&)> work);
    // Abandons the task without waiting for it (see abandon).
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Whether the work has not returned yet.
    bool isRunning() const;
    // From now on the work's outcome is dropped, and the work is asked to stop (isAbandoned reads
    // true). Then waits, at most `patience`, until the work has returned or said it may be left
    // behind: once this returns in time, the work touches nothing that the end of the program
    // takes away. True when it did in time. Takes no lock but the task's own, so it may be called
    // with uiLock held; never from the work itself.
    bool abandon(std::chrono::milliseconds patience);

private:
    std::shared_ptr<TaskControl::Shared> shared_;
    std::unique_ptr<QObject> context_; // what the outcome is posted to; goes with this
};

} // namespace toolkit
