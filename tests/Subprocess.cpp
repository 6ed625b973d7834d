// Running a child process with posix_spawn and collecting its output through poll.
#include "Subprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with standard input from /dev/null and its two output streams on pipes, then
// drains both pipes until each reaches end of file or the deadline passes. The child's environment
// is a copy of this process's with the changes applied, built as strings first and then as the
// null-terminated pointer array that posix_spawn takes. After the reading, waitpid collects the
// child, and its wait status fills in how it ended.
extern char** environ;

namespace testsupport {

namespace {

// The comparison takes in the '=', so the name PATH matches PATH=/bin but not PATHS=/bin.
bool hasName(const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool changed = false;
        for (const auto& change : changes) {
            changed = changed || hasName(text, change.first);
        }
        if (!changed) {
            entries.push_back(text);
        }
    }
    // Entries of a changed name were dropped above, so a name set here occurs once; a change
    // without a value appends nothing, which is how a variable is removed.
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

// The pointers refer into the strings themselves, so texts must outlive the result and stay
// unchanged while it is in use.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const EnvironmentChanges& changes, std::chrono::milliseconds timeout) {
    ChildRun run;
    int outputPipe[2];
    int errorPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on descriptors
    // 1 and 2 do not carry the flag and survive.
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        close(outputPipe[0]);
        close(outputPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = changedEnvironment(changes);
    auto argumentPointers = pointersTo(argumentTexts);
    auto environmentPointers = pointersTo(environmentTexts);

    pid_t child = 0;
    const int spawnError = posix_spawn(&child, program.c_str(), &actions, nullptr,
                                       argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end open, read would never report end of file and the loop
    // below would run to the deadline.
    close(outputPipe[1]);
    close(errorPipe[1]);
    if (spawnError != 0) {
        close(outputPipe[0]);
        close(errorPipe[0]);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd pipes[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.standardOutput, &run.standardError};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(pipes, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int index = 0; index < 2; ++index) {
            if (pipes[index].fd < 0 || pipes[index].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(pipes[index].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[index]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(pipes[index].fd);
                // poll skips negative descriptors, so a finished stream keeps its slot and index
                // still matches its sink.
                pipes[index].fd = -1;
                --open;
            }
        }
    }
    for (auto& pipe : pipes) {
        if (pipe.fd >= 0) {
            close(pipe.fd);
        }
    }
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    run.exitedNormally = !run.timedOut && WIFEXITED(waitStatus);
    if (run.exitedNormally) {
        run.exitStatus = WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        run.terminatingSignal = WTERMSIG(waitStatus);
    }
    return run;
}

} // namespace testsupport
