// Tests of the helper threads: every part runs, and a part that fails fails the call.
#include "sourcepane/annotations/HelperThreads.h"

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace sourcepane {
namespace {

TEST(HelperThreads, EveryPartRunsOnce) {
    std::vector<std::atomic<int>> runs(6);
    runInParts(6, [&runs](unsigned part) { ++runs[part]; });
    for (const std::atomic<int>& count : runs) {
        EXPECT_EQ(count, 1);
    }
}

// A part that throws, on a helper thread or on the caller's, hands its error to the caller once
// every other part is done, as a parse of one thread hands its own (a file too large for the
// memory left is a file that cannot be loaded, not a crash).
TEST(HelperThreads, APartThatFailsFailsTheCallAfterTheOthers) {
    for (const unsigned failing : {0u, 1u, 3u}) {
        SCOPED_TRACE(failing);
        std::atomic<int> finished{0};
        EXPECT_THROW(runInParts(4,
                                [&finished, failing](unsigned part) {
                                    if (part == failing) {
                                        throw std::bad_alloc();
                                    }
                                    ++finished;
                                }),
                     std::bad_alloc);
        EXPECT_EQ(finished, 3);
    }
}

} // namespace
} // namespace sourcepane
