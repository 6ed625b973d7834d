// Work handed to the share's thread from the program's threads, run there in the order handed.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

namespace liveshare {

// Lives on one thread (the share's, see LiveShare) and runs there, through its event loop, what
// any other thread hands it. The work waits in a queue under a lock of this file's own (a
// std::mutex), taken by the handing thread before the event is posted and by the receiving one
// before it reads anything handed: Qt's own event queue orders the two threads too, but a thread
// checker does not see inside it. The lock is held only to queue and to take the queue, never
// while the work runs.
class ThreadInbox : public QObject {
public:
    ThreadInbox() = default;
    ~ThreadInbox() override = default;
    ThreadInbox(const ThreadInbox&) = delete;
    ThreadInbox& operator=(const ThreadInbox&) = delete;

    // Runs `work` later on the inbox's thread. Any thread; never waits for the work.
    void post(std::function<void()> work);
    // Runs `work` on the inbox's thread and returns once it has run. Any thread but the inbox's
    // own, whose event loop must be running.
    void postAndWait(std::function<void()> work);

private:
    // Queues `work` and posts the event that drains the queue; with the lock held. Returns the
    // work's number: it has run once `finished_` reaches it.
    std::uint64_t enqueue(std::function<void()> work);
    void drain();

    // Under the lock: the work not taken yet, and how many were handed and have run.
    std::deque<std::function<void()>> queued_;
    std::uint64_t handed_ = 0;
    std::uint64_t finished_ = 0;
};

} // namespace liveshare
