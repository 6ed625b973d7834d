// Starting and joining the helper threads of one job.
#include "HelperThreads.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace sourcepane {

unsigned helperThreads() {
    // The cores this process may run on (taskset, a container's share), not all the machine's:
    // threads beyond those would only take turns.
    static const unsigned usable = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            return static_cast<unsigned>(CPU_COUNT(&allowed));
        }
        return std::thread::hardware_concurrency();
    }();
    return std::clamp(usable, 1u, helperThreadsAtMost);
}

void runInParts(unsigned parts, const std::function<void(unsigned part)>& part) {
    // An exception leaving a thread's function, or leaving here while threads still run, would
    // end the program: each part's is kept in its own place and the first thrown here once every
    // thread is joined, as the same work on one thread would throw it.
    std::vector<std::exception_ptr> failures(parts);
    const auto runPart = [&part, &failures](unsigned index) {
        try {
            part(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    unsigned started = 1;
    try {
        for (; started < parts; ++started) {
            threads.emplace_back(runPart, started);
        }
    } catch (const std::system_error&) {
        for (unsigned left = started; left < parts; ++left) {
            runPart(left);
        }
    }
    runPart(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace sourcepane
