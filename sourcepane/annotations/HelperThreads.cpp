// Starting and joining the helper threads of one job.
#include "HelperThreads.h"

#include <sched.h>

#include <algorithm>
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
    std::vector<std::thread> threads;
    threads.reserve(parts);
    unsigned started = 1;
    try {
        for (; started < parts; ++started) {
            threads.emplace_back(part, started);
        }
    } catch (const std::system_error&) {
        for (unsigned left = started; left < parts; ++left) {
            part(left);
        }
    }
    part(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace sourcepane
