// Tests of the GUI-thread check.
#include "toolkit/UiLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace toolkit {
namespace {

// Asks onGuiThread() on the test's own thread and on a second one, where seen starts true so only
// a false answer passes.
bool onGuiThreadSeenFromOtherThread() {
    bool seen = true;
    std::thread other([&] { seen = onGuiThread(); });
    other.join();
    return seen;
}

TEST(UiLockTest, OnlyTheGuiThreadIsTheGuiThread) {
    EXPECT_TRUE(onGuiThread());
    EXPECT_FALSE(onGuiThreadSeenFromOtherThread());
}

} // namespace
} // namespace toolkit
