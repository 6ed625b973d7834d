// The guarded path of every bound action and queued update: the lock, the thread, the order, and
// what becomes of an exception.
#include "TestSupport.h"

#include "toolkit/ActionGuard.h"
#include "toolkit/UiLock.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace toolkit {
namespace {

struct ThrownCase {
    const char* title;
    void (*body)();
    const char* reason;
};

class ThrownTest : public ::testing::TestWithParam<ThrownCase> {};

// From a thread of its own, as the timer's step runs: the reporter hears of it there, with the
// lock held, and nothing is left locked.
TEST_P(ThrownTest, GoesToTheReporterUnderTheLockOnTheThreadThatRanIt) {
    testing::RecordingReporter reporter;
    std::thread([] { runGuarded("the test's step", GetParam().body); }).join();
    ASSERT_EQ(reporter.reports().size(), 1u);
    EXPECT_EQ(reporter.reports()[0].failure.action, "the test's step");
    EXPECT_EQ(reporter.reports()[0].failure.reason, GetParam().reason);
    EXPECT_TRUE(reporter.reports()[0].lockHeld);
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock()));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, ThrownTest,
    ::testing::Values(ThrownCase{"StandardException",
                                 [] { throw std::out_of_range("no such region"); },
                                 "no such region"},
                      ThrownCase{"AnythingElse", [] { throw 42; }, "an exception of unknown type"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ActionGuardTest, ABodyThatReturnsRunsUnderTheLockAndReportsNothing) {
    testing::RecordingReporter reporter;
    bool lockHeld = false;
    runGuarded("the test's step",
               [&] { lockHeld = !testing::lockIsFreeForOtherThreads(uiLock()); });
    EXPECT_TRUE(lockHeld);
    EXPECT_TRUE(reporter.reports().empty());
}

// The reporter writes where the program writes; when that fails as well, standard error still
// gets the line, and the exception goes no further.
TEST(ActionGuardTest, AReporterThatFailsTooLeavesTheLineOnStandardError) {
    setFailureReporter([](const ActionFailure&) { throw std::runtime_error("typescript gone"); });
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(runGuarded("the test's step", [] { throw std::runtime_error("boom"); }));
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    setFailureReporter(nullptr);
    EXPECT_EQ(standardError, "toolkit: unexpected error in the test's step: boom\n");
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock()));
}

// --- Queued updates ------------------------------------------------------------------------------

TEST(QueuedUpdateTest, RunsLaterOnTheGuiThreadUnderTheLockInOrder) {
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
            queueGuarded(&context, "the test's update", [&seen, order] {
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

TEST(QueuedUpdateTest, AnUpdateForADestroyedContextIsDropped) {
    bool ran = false;
    auto context = std::make_unique<QObject>();
    std::thread other(
        [&] { queueGuarded(context.get(), "the test's update", [&ran] { ran = true; }); });
    other.join();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    queueGuarded(nullptr, "the test's update", [&ran] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// An update is program code the event loop runs, like an action: what it throws is reported and
// goes no further, so the event loop (and the program) goes on.
TEST(QueuedUpdateTest, AnUpdateThatThrowsIsReportedAndTheNextOneStillRuns) {
    testing::RecordingReporter reporter;
    QObject context;
    bool nextRan = false;
    std::thread other([&] {
        queueGuarded(&context, "the redraw of the test's pane",
                     [] { throw std::runtime_error("out of room"); });
        queueGuarded(&context, "the test's update", [&nextRan] { nextRan = true; });
    });
    other.join();
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    EXPECT_TRUE(nextRan);
    ASSERT_EQ(reporter.reports().size(), 1u);
    EXPECT_EQ(reporter.reports()[0].failure.action, "the redraw of the test's pane");
    EXPECT_EQ(reporter.reports()[0].failure.reason, "out of room");
    EXPECT_TRUE(reporter.reports()[0].lockHeld);
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock()));
}

} // namespace
} // namespace toolkit
