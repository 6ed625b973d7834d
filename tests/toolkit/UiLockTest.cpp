// Tests of the GUI-thread check and of updates queued to the GUI thread under uiLock.
#include "TestSupport.h"

#include "toolkit/UiLock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace toolkit {
namespace {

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

TEST(UiLockTest, QueuedUpdatesRunLaterOnTheGuiThreadUnderTheLockInOrder) {
    QObject context;
    struct Seen {
        int order;
        bool onGuiThread;
        bool lockHeld;
    };
    std::vector<Seen> seen;
    std::thread other([&] {
        // As the timer's step does: queue while holding the lock, and never wait.
        std::scoped_lock lock(uiLock());
        for (int order = 0; order < 3; ++order) {
            queueLockedUpdate(&context, [&seen, order] {
                seen.push_back(
                    Seen{order, onGuiThread(), !testing::lockIsFreeForOtherThreads(uiLock())});
            });
        }
    });
    other.join();
    EXPECT_TRUE(seen.empty()) << "an update ran before the GUI thread processed its events";
    ASSERT_TRUE(testing::processEventsUntil([&] { return seen.size() == 3; }));
    for (int order = 0; order < 3; ++order) {
        EXPECT_EQ(seen[order].order, order);
        EXPECT_TRUE(seen[order].onGuiThread);
        EXPECT_TRUE(seen[order].lockHeld);
    }
}

TEST(UiLockTest, UpdateForADestroyedContextIsDropped) {
    bool ran = false;
    auto context = std::make_unique<QObject>();
    std::thread other([&] { queueLockedUpdate(context.get(), [&ran] { ran = true; }); });
    other.join();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    queueLockedUpdate(nullptr, [&ran] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace toolkit
