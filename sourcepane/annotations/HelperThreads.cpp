// Starting and joining the helper threads of one job.
#include "HelperThreads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace sourcepane {

unsigned helperThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, helperThreadsAtMost);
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
