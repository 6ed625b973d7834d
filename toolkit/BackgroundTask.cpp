// A task's thread, its outcome posted to the GUI thread, and abandoning it.
#include "BackgroundTask.h"

#include "ActionGuard.h"
#include "GuiThreadPost.h"

#include <QObject>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace toolkit {

// What the task and its thread share; the thread keeps it alive for as long as it runs, which may
// be past the task's end.
struct TaskControl::Shared {
    // Guards the members below; taken alone, but for the posting lock (see postToGuiThread) under
    // it while the outcome is posted.
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
    bool returned = false;
    bool leftBehind = false;
    // What the work gave back, taken by the GUI thread under the mutex, which orders the two
    // threads for a thread checker that does not see inside Qt's event queue.
    TaskOutcome outcome;
};

TaskControl::TaskControl(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

bool TaskControl::isAbandoned() const {
    std::scoped_lock lock(shared_->mutex);
    return shared_->abandoned;
}

bool TaskControl::mayBeLeftBehind() {
    std::scoped_lock lock(shared_->mutex);
    if (shared_->abandoned) {
        return false;
    }
    shared_->leftBehind = true;
    shared_->changed.notify_all();
    return true;
}

BackgroundTask::BackgroundTask(std::string action, std::function<TaskOutcome(TaskControl&)> work)
    : shared_(std::make_shared<TaskControl::Shared>()), context_(std::make_unique<QObject>()) {
    // Detached: a work left behind (a write waiting for a pipe's reader) must not hold up the
    // end of the program, and it keeps everything it uses.
    std::thread([shared = shared_, context = context_.get(), action = std::move(action),
                 work = std::move(work)] {
        TaskControl control(shared);
        TaskOutcome outcome;
        try {
            outcome = work(control);
        } catch (...) {
            outcome = [failure = std::current_exception()] { std::rethrow_exception(failure); };
        }
        std::scoped_lock lock(shared->mutex);
        shared->returned = true;
        shared->changed.notify_all();
        if (shared->abandoned || !outcome) {
            return;
        }
        shared->outcome = std::move(outcome);
        // The context lives until the task is abandoned, which cannot happen while this holds
        // the task's mutex.
        postToGuiThread(context, [shared, action] {
            TaskOutcome told;
            {
                std::scoped_lock taking(shared->mutex);
                told = std::move(shared->outcome);
            }
            if (told) {
                runGuarded(action, told);
            }
        });
    }).detach();
}

BackgroundTask::~BackgroundTask() {
    abandon(std::chrono::milliseconds(0));
}

bool BackgroundTask::isRunning() const {
    std::scoped_lock lock(shared_->mutex);
    return !shared_->returned;
}

bool BackgroundTask::abandon(std::chrono::milliseconds patience) {
    std::unique_lock lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->outcome = nullptr;
    return shared_->changed.wait_for(lock, patience,
                                     [this] { return shared_->returned || shared_->leftBehind; });
}

} // namespace toolkit
