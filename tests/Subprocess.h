// Running a program as a child process in the tests, capturing its output and exit status.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How a child ended and what it wrote.
struct ChildRun {
    bool exitedNormally = false; // false when it was killed by a signal or the time ran out
    int exitStatus = -1;
    bool timedOut = false;
    int terminatingSignal = 0; // the signal that ended it (SIGKILL when the time ran out), or 0
    std::string standardOutput;
    std::string standardError;
};

// Changes to this process's environment for the child: a value sets the variable, nothing
// removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs `program` with `arguments` (without the program name) and the environment changed as
// given, standard input closed, and waits up to `timeout`, killing it then. Uses posix_spawn
// rather than QProcess: Qt starts children with a raw clone() that ThreadSanitizer does not see,
// which confuses its bookkeeping for the rest of the test run.
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const EnvironmentChanges& changes = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace testsupport
