// Starting and stopping a share, its token and links, and the limits that keep a flood of
// connections from taking the program down.
#include "RawConnection.h"
#include "ShareFixture.h"
#include "Subprocess.h"

#include "liveshare/OpenFilesLimit.h"
#include "liveshare/ShareToken.h"

#include "export/LiveMessages.h"

#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace livesharetest {

namespace {

using namespace std::chrono_literals;

TEST(ShareTokenTest, EachTokenIsNewAndStandsInAPathAsItIs) {
    std::set<std::string> tokens;
    for (int count = 0; count < 1000; ++count) {
        const std::string token = liveshare::newShareToken();
        EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{24}"))) << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 1000U);
}

TEST(ShareTokenTest, ComparesWholeTexts) {
    using liveshare::sameInConstantTime;
    EXPECT_TRUE(sameInConstantTime("/abc/", "/abc/"));
    EXPECT_TRUE(sameInConstantTime("", ""));
    EXPECT_FALSE(sameInConstantTime("/abc", "/abc/"));
    EXPECT_FALSE(sameInConstantTime("/abc/x", "/abc/"));
    EXPECT_FALSE(sameInConstantTime("/abd/", "/abc/"));
    EXPECT_FALSE(sameInConstantTime("", "/abc/"));
    EXPECT_FALSE(sameInConstantTime("/abc/", ""));
    // A NUL where the secret ends is no match either.
    EXPECT_FALSE(sameInConstantTime(std::string_view("/abc/\0", 6), "/abc/"));
}

TEST(OpenFilesLimitTest, RaisesTheSoftLimitWhileItLastsAndPutsItBack) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 1024) {
        GTEST_SKIP() << "the hard limit of open files is below 1024";
    }
    const rlimit lowered{512, original.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    {
        const liveshare::OpenFilesLimit raised;
        rlimit during{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &during), 0);
        EXPECT_EQ(during.rlim_cur, original.rlim_max);
    }
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, 512U);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
}

TEST_F(ShareFixture, EachShareHasANewTokenAndTheOldLinkStopsWorking) {
    const std::string oldToken = token;
    const std::string oldRequest = pageRequest();
    share.stop();
    startSharing(testSettings());
    EXPECT_NE(token, oldToken);
    EXPECT_EQ(answerTo(port, pageRequest()).status(), 200);
    EXPECT_EQ(answerTo(port, oldRequest).status(), 404);
}

TEST_F(ShareFixture, ALinkNamesTheAddressThePortAndTheToken) {
    EXPECT_EQ(share.links(), std::vector<std::string>{pageUrl()});
    EXPECT_EQ(share.port(), port);
}

TEST_F(ShareFixture, APortInUseOrAnUnknownInterfaceIsSaidAndNothingShared) {
    liveshare::LiveShare second;
    auto settings = testSettings();
    settings.port = port;
    try {
        second.start(settings, {page, policy, "{}"}, nullptr);
        ADD_FAILURE() << "a second share on the same port started";
    } catch (const liveshare::ShareError& error) {
        EXPECT_NE(std::string(error.what()).find("port " + std::to_string(port)), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(second.isSharing());
    settings = testSettings();
    settings.interface = "no-such-interface0";
    EXPECT_THROW(second.start(settings, {page, policy, "{}"}, nullptr), liveshare::ShareError);
    EXPECT_FALSE(second.isSharing());
    // The first share never noticed.
    EXPECT_EQ(answerTo(port, pageRequest()).status(), 200);
}

// How many connections the flood opens: 2,000, or fewer where this process may not hold twice
// as many descriptors (each has the server's end in this process too).
std::size_t floodSize() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return std::min<std::size_t>(2000, (limit.rlim_max - 200) / 2);
}

TEST_F(ShareFixture, AFloodOfConnectionsLeavesTheShareServing) {
    Viewer viewer(channelUrl());
    ASSERT_TRUE(viewer.waitForMessages(1));
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (std::size_t count = 0; count < floodSize(); ++count) {
        flood.push_back(std::make_unique<RawConnection>(port));
    }
    // Meanwhile the page is served and the viewer follows.
    EXPECT_EQ(answerTo(port, pageRequest()).status(), 200);
    share.publishPlace(
        pageexport::placeMessage({"Swap", sourcepane::StepPosition{2, 3}, false}, 1));
    ASSERT_TRUE(viewer.waitForMessages(2));
    // Every connection of the flood that sent nothing is closed at its deadline.
    for (auto& connection : flood) {
        ASSERT_TRUE(connection->isClosedWithin(5s));
    }
}

TEST_F(ShareFixture, ConnectionsPastTheWaitingLimitAreClosedAtOnce) {
    share.stop();
    auto settings = testSettings();
    settings.limits.waitingConnections = 50;
    settings.limits.requestDeadline = 2s;
    startSharing(settings);
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int count = 0; count < 50; ++count) {
        waiting.push_back(std::make_unique<RawConnection>(port));
    }
    // The fifty are held (for their deadline); the next is closed long before it.
    RawConnection past(port);
    EXPECT_TRUE(past.isClosedWithin(1s));
    EXPECT_FALSE(waiting.front()->isClosedWithin(100ms));
    waiting.clear();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return answerTo(port, pageRequest(), 1s).status() == 200; }, 5000));
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(ShareFixture, AFailedAcceptNeitherSpinsNorStopsTheShare) {
    // A child opens one connection, then 60 at once, and holds them for 1.5 s while this
    // process, the server's, has only a few descriptors free: most accepts fail for want of one.
    // The first connection has the server drain its queue once before that, which is what made
    // QTcpServer's own accept loop take every later failure for "try again" and spin.
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    std::size_t open = 0;
    for (int descriptor = 0; descriptor < 65536; ++descriptor) {
        open += fcntl(descriptor, F_GETFD) != -1 ? 1 : 0;
    }
    const std::string script = "import resource, socket, time\n"
                               "hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]\n"
                               "resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))\n"
                               "address = ('127.0.0.1', " +
                               std::to_string(port) +
                               ")\n"
                               "first = socket.create_connection(address)\n"
                               "time.sleep(0.2)\n"
                               "held = [socket.create_connection(address) for _ in range(60)]\n"
                               "time.sleep(1.5)\n";
    const rlimit scarce{open + 12, original.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &scarce), 0);
    const double before = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    const testsupport::ChildRun child = testsupport::runChild("/usr/bin/python3", {"-c", script});
    const double cpu = processCpuSeconds() - before;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_TRUE(child.exitedNormally) << child.standardError;
    ASSERT_EQ(child.exitStatus, 0) << child.standardError;
    // A spinning accept loop would take a core for the whole time.
    EXPECT_LT(cpu, wall.count() / 2) << "cpu " << cpu << " s in " << wall.count() << " s";
    // Descriptors free again, the share accepts again.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return answerTo(port, pageRequest(), 1s).status() == 200; }, 5000));
}

} // namespace

} // namespace livesharetest
