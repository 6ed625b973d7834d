// Copies of this process, made with fork, that each do numbered tasks and hand back their bytes.
//
// Threads of one process share what their libraries share: the regular expression library hands
// every search a block from one cache all threads take turns at, so past a few threads colouring
// grows no faster. Copies of the process share nothing of the kind. Only for a process that runs
// one thread when it makes them (a copy holds the memory and the locks of the thread that made
// it alone): palimbo-export.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pageexport {

// A worker ended before it handed back its task, or its task failed: what() says how ("was
// killed by signal 9", "failed: ..."). Whatever the workers were making is incomplete.
struct WorkerFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WorkerProcesses {
public:
    // What a worker does with task `task`: the bytes it hands back. It runs in the worker, on the
    // copy of everything the process held when the workers were made; what it changes stays
    // there. An exception it throws comes back as WorkerFailed, its what() with it.
    using Task = std::function<std::string(std::size_t task)>;

    // Makes up to `count` workers, fewer (none at all) as far as the system will not make more.
    // Costs a fork each, no copy of memory until either side changes it.
    WorkerProcesses(unsigned count, const Task& task);
    // Ends every worker (a task under way is dropped) and waits for it to go.
    ~WorkerProcesses();
    WorkerProcesses(const WorkerProcesses&) = delete;
    WorkerProcesses& operator=(const WorkerProcesses&) = delete;

    // The workers made.
    unsigned count() const { return static_cast<unsigned>(workers_.size()); }

    // Hands `task` to a worker that has none; false when every worker has one. Throws
    // WorkerFailed when the worker it picked has ended.
    bool give(std::size_t task);

    struct Finished {
        std::size_t task = 0;
        std::string bytes;
    };
    // Waits for a worker that has a task to finish it: the task and its bytes. None when no
    // worker has a task. Throws WorkerFailed when a worker ends before it answers, or its task
    // failed.
    std::optional<Finished> takeFinished();

private:
    struct Worker {
        pid_t process = -1; // -1 once waited for
        int socket = -1;    // this side of the pair
        std::optional<std::size_t> task;
    };

    // Waits for a worker that has gone and says how it went.
    [[noreturn]] void failed(Worker& worker);
    [[noreturn]] static void serve(int socket, const Task& task);

    std::vector<Worker> workers_;
};

} // namespace pageexport
