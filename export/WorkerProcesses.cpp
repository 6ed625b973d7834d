// The workers: a socket pair each, task numbers one way and the tasks' bytes the other.
#include "WorkerProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <poll.h>
#include <string>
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

WorkerProcesses::WorkerProcesses(unsigned count, const Task& task) {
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
        }
        if (worker.process > 0) {
            ::kill(worker.process, SIGKILL);
        }
    }
    for (const Worker& worker : workers_) {
        while (worker.process > 0 && ::waitpid(worker.process, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {

// A task's answer: its number, its size, and whether it is the bytes or what went wrong.
struct AnswerHeader {
    std::uint64_t task = 0;
    std::uint64_t size = 0;
    std::uint64_t failed = 0;
};

// How a process waited for ended: "exited with status 1", "was killed by signal 9 (Killed)".
std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

// The worker's life: a task number, its bytes, until the parent closes its side. It ends with
// _exit, so nothing of the parent's (buffered output, files being written) is flushed twice.
void WorkerProcesses::serve(int socket, const Task& task) {
    for (;;) {
        std::uint64_t number = 0;
        if (!receiveAll(socket, &number, sizeof number)) {
            ::_exit(0);
        }
        AnswerHeader header{number, 0, 0};
        std::string bytes;
        try {
            bytes = task(static_cast<std::size_t>(number));
        } catch (const std::exception& error) {
            bytes = error.what();
            header.failed = 1;
        } catch (...) {
            bytes = "an unknown error";
            header.failed = 1;
        }
        header.size = bytes.size();
        if (!sendAll(socket, &header, sizeof header) ||
            !sendAll(socket, bytes.data(), bytes.size())) {
            ::_exit(1);
        }
    }
}

void WorkerProcesses::failed(Worker& worker) {
    // A worker still there (one that answered out of turn) sees its socket end, and goes.
    ::close(worker.socket);
    worker.socket = -1;
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(worker.process, &status, 0);
    } while (waited < 0 && errno == EINTR);
    worker.process = waited < 0 ? worker.process : -1;
    throw WorkerFailed("a helper process " +
                       (waited < 0 ? std::string("could not be waited for") : howItEnded(status)));
}

bool WorkerProcesses::give(std::size_t task) {
    for (Worker& worker : workers_) {
        if (worker.task) {
            continue;
        }
        const std::uint64_t number = task;
        worker.task = task;
        if (!sendAll(worker.socket, &number, sizeof number)) {
            failed(worker);
        }
        return true;
    }
    return false;
}

std::optional<WorkerProcesses::Finished> WorkerProcesses::takeFinished() {
    std::vector<pollfd> waiting;
    std::vector<Worker*> busy;
    for (Worker& worker : workers_) {
        if (worker.task) {
            waiting.push_back({worker.socket, POLLIN, 0});
            busy.push_back(&worker);
        }
    }
    if (busy.empty()) {
        return std::nullopt;
    }
    while (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno != EINTR) {
            throw WorkerFailed(std::string("the helper processes could not be waited for: ") +
                               std::strerror(errno));
        }
    }
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        if (waiting[index].revents == 0) {
            continue;
        }
        Worker& worker = *busy[index];
        AnswerHeader header;
        const bool answered = receiveAll(worker.socket, &header, sizeof header) &&
                              header.task == *worker.task && header.size <= mostBytes;
        Finished finished{*worker.task, std::string(answered ? header.size : 0, '\0')};
        if (!answered || !receiveAll(worker.socket, finished.bytes.data(), finished.bytes.size())) {
            failed(worker);
        }
        if (header.failed != 0) {
            throw WorkerFailed("a helper process failed: " + finished.bytes);
        }
        worker.task.reset();
        return finished;
    }
    return std::nullopt;
}

} // namespace pageexport
