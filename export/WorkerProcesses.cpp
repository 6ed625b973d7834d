// The workers: a socket pair each, task numbers one way and the tasks' bytes the other.
#include "WorkerProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pageexport {

namespace {

// A task's bytes are a part of a page: anything larger than this is no answer of a worker's.
constexpr std::uint64_t mostBytes = std::uint64_t{1} << 32;

// Sends all of `size` bytes; false when the other side has gone. Never raises SIGPIPE.
bool sendAll(int socket, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Receives exactly `size` bytes; false at the end of the stream or on an error.
bool receiveAll(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t received = ::recv(socket, bytes, size, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        bytes += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

} // namespace

WorkerProcesses::WorkerProcesses(unsigned count, Task task) {
    const pid_t parent = ::getpid();
    for (unsigned made = 0; made < count; ++made) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return;
        }
        const pid_t process = ::fork();
        if (process < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            return;
        }
        if (process == 0) {
            // The other workers' sockets stay with the parent alone, so each worker sees the
            // end of its own when the parent closes it.
            for (const Worker& other : workers_) {
                ::close(other.socket);
            }
            ::close(pair[0]);
            // A worker goes with the process that made it, however that one ends.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
                ::_exit(1);
            }
            serve(pair[1], task);
        }
        ::close(pair[1]);
        workers_.push_back({process, pair[0], std::nullopt});
    }
}

WorkerProcesses::~WorkerProcesses() {
    for (Worker& worker : workers_) {
        if (worker.socket >= 0) {
            ::close(worker.socket);
            worker.socket = -1;
        }
        ::kill(worker.process, SIGKILL);
    }
    for (const Worker& worker : workers_) {
        while (::waitpid(worker.process, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// The worker's life: a task number, its bytes, until the parent closes its side. It ends with
// _exit, so nothing of the parent's (buffered output, files being written) is flushed twice.
void WorkerProcesses::serve(int socket, const Task& task) {
    for (;;) {
        std::uint64_t number = 0;
        if (!receiveAll(socket, &number, sizeof number)) {
            ::_exit(0);
        }
        std::string bytes;
        try {
            bytes = task(static_cast<std::size_t>(number));
        } catch (...) {
            ::_exit(1);
        }
        const std::uint64_t header[2] = {number, bytes.size()};
        if (!sendAll(socket, header, sizeof header) ||
            !sendAll(socket, bytes.data(), bytes.size())) {
            ::_exit(1);
        }
    }
}

unsigned WorkerProcesses::working() const {
    unsigned working = 0;
    for (const Worker& worker : workers_) {
        working += worker.socket >= 0 ? 1 : 0;
    }
    return working;
}

void WorkerProcesses::end(Worker& worker) {
    ::close(worker.socket);
    worker.socket = -1;
    worker.task.reset();
}

bool WorkerProcesses::give(std::size_t task) {
    for (Worker& worker : workers_) {
        if (worker.socket < 0 || worker.task) {
            continue;
        }
        const std::uint64_t number = task;
        if (sendAll(worker.socket, &number, sizeof number)) {
            worker.task = task;
            return true;
        }
        end(worker);
    }
    return false;
}

std::optional<WorkerProcesses::Finished> WorkerProcesses::takeFinished() {
    std::vector<pollfd> waiting;
    std::vector<Worker*> busy;
    for (Worker& worker : workers_) {
        if (worker.socket >= 0 && worker.task) {
            waiting.push_back({worker.socket, POLLIN, 0});
            busy.push_back(&worker);
        }
    }
    if (busy.empty()) {
        return std::nullopt;
    }
    while (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno != EINTR) {
            // Nothing can be read: every task under way is lost, and done elsewhere.
            Finished lost{*busy.front()->task, {}, true};
            end(*busy.front());
            return lost;
        }
    }
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        if (waiting[index].revents == 0) {
            continue;
        }
        Worker& worker = *busy[index];
        Finished finished{*worker.task, {}, false};
        std::uint64_t header[2] = {0, 0};
        const bool answered = receiveAll(worker.socket, header, sizeof header) &&
                              header[0] == finished.task && header[1] <= mostBytes;
        if (answered) {
            finished.bytes.resize(static_cast<std::size_t>(header[1]));
            if (receiveAll(worker.socket, finished.bytes.data(), finished.bytes.size())) {
                worker.task.reset();
                return finished;
            }
        }
        end(worker);
        return Finished{finished.task, {}, true};
    }
    return std::nullopt;
}

} // namespace pageexport
