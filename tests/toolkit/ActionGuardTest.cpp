// The guarded path of every bound action: the lock, and what becomes of an exception.
#include "TestSupport.h"

#include "toolkit/ActionGuard.h"
#include "toolkit/UiLock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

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

} // namespace
} // namespace toolkit
