// The share's thread's inbox: a locked queue, and one posted event per hand-off to drain it.
#include "ThreadInbox.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace liveshare {

namespace {

// One lock for every inbox (a process shares one thing at a time). It is found without reading
// anything the handing thread wrote, so the receiving thread can take it first. Its place among
// the locks: docs/ARCHITECTURE.md, "Threads and locks".
// Never destroyed: a share's thread may still be letting go of them while the process exits.
std::mutex& handOffLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::condition_variable& workRun() {
    static auto* run = new std::condition_variable;
    return *run;
}

} // namespace

void ThreadInbox::post(std::function<void()> work) {
    const std::lock_guard<std::mutex> lock(handOffLock());
    enqueue(std::move(work));
}

void ThreadInbox::postAndWait(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(handOffLock());
    const std::uint64_t ticket = enqueue(std::move(work));
    workRun().wait(lock, [this, ticket] { return finished_ >= ticket; });
}

std::uint64_t ThreadInbox::enqueue(std::function<void()> work) {
    queued_.push_back(std::move(work));
    // Posted under the lock, so the event is made before the receiving thread can take it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Nothing handed is read before this, the pointer to this inbox included.
            { const std::lock_guard<std::mutex> taken(handOffLock()); }
            drain();
        },
        Qt::QueuedConnection);
    return ++handed_;
}

void ThreadInbox::drain() {
    std::deque<std::function<void()>> taken;
    {
        const std::lock_guard<std::mutex> lock(handOffLock());
        taken.swap(queued_);
    }
    for (const std::function<void()>& work : taken) {
        work();
    }
    const std::lock_guard<std::mutex> lock(handOffLock());
    finished_ += taken.size();
    workRun().notify_all();
}

} // namespace liveshare
