// Tests of the choice of Qt platform, and of the fallback to off-screen drawing in a real start.
#include "toolkit/Application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace toolkit {
namespace {

struct ChoiceCase {
    const char* title;
    PlatformEnvironment environment;
    std::optional<std::string> expectedList;
    bool expectedFallback;
};

class ChoosePlatformTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePlatformTest, PicksTheListToHandToQt) {
    const PlatformChoice choice = choosePlatform(GetParam().environment);
    EXPECT_EQ(choice.platformList, GetParam().expectedList);
    EXPECT_EQ(choice.offscreenIsFallback, GetParam().expectedFallback);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ChoosePlatformTest,
    ::testing::Values(
        ChoiceCase{"NoDisplayAtAll", {std::nullopt, false, false, false}, "offscreen", true},
        ChoiceCase{"X11Display", {std::nullopt, true, false, false}, "xcb;offscreen", true},
        ChoiceCase{"WaylandOnly", {std::nullopt, false, true, true}, "wayland;offscreen", true},
        ChoiceCase{"BothInWaylandSession",
                   {std::nullopt, true, true, true},
                   "wayland;xcb;offscreen",
                   true},
        ChoiceCase{"BothInX11Session", {std::nullopt, true, true, false}, "xcb;offscreen", true},
        ChoiceCase{"UserChoiceWithDisplay", {"xcb", true, false, false}, std::nullopt, false},
        ChoiceCase{
            "UserChoiceWithoutDisplay", {"offscreen", false, false, false}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(PlatformEnvironmentTest, PlatformArgumentCountsAsTheUsersChoice) {
    char program[] = "program";
    char option[] = "-platform";
    char name[] = "minimal";
    char* argv[] = {program, option, name, nullptr};
    EXPECT_EQ(currentPlatformEnvironment(3, argv).requestedPlatform, "minimal");
}

// What a copy of this test binary reported about the platform it started on.
struct ProbeResult {
    int waitStatus = -1;
    std::string output;
};

bool hasName(const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

// Starts a copy of this test binary that only creates the application object and reports the
// platform it got (see tests/TestMain.cpp). posix_spawn rather than QProcess: Qt starts its
// children with a raw clone() that the thread sanitizer does not see, which confuses its
// bookkeeping for the rest of the run.
ProbeResult runProbe(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return hasName(text, change.first);
        });
        if (!changed) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    ProbeResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = QCoreApplication::applicationFilePath().toStdString();
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawnError =
        posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawnError != 0) {
        close(pipeEnds[0]);
        ADD_FAILURE() << "posix_spawn failed: " << spawnError;
        return result;
    }
    char buffer[512];
    for (ssize_t got = 0; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    while (waitpid(child, &result.waitStatus, 0) < 0 && errno == EINTR) {
    }
    while (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result;
}

struct ProbeCase {
    const char* title;
    std::optional<std::string> platformVariable;
    std::optional<std::string> display;
    const char* expectedReport;
};

class RealStartTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(RealStartTest, EndsOnTheExpectedPlatformWithoutAborting) {
    const ProbeCase& c = GetParam();
    const ProbeResult result = runProbe({{"PALIMBO_TEST_PLATFORM_PROBE", "1"},
                                         {"QT_QPA_PLATFORM", c.platformVariable},
                                         {"DISPLAY", c.display},
                                         {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(WIFEXITED(result.waitStatus)) << "the probe was killed: " << result.waitStatus;
    EXPECT_EQ(WEXITSTATUS(result.waitStatus), 0);
    EXPECT_EQ(result.output, c.expectedReport);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, RealStartTest,
    ::testing::Values(ProbeCase{"NoDisplay", std::nullopt, std::nullopt,
                                "platform=offscreen offscreen=1 fellBack=1 variable=(unset)"},
                      // A display nobody serves: Qt alone would abort here.
                      ProbeCase{"UnreachableDisplay", std::nullopt, ":4917",
                                "platform=offscreen offscreen=1 fellBack=1 variable=(unset)"},
                      ProbeCase{"UserAskedForOffscreen", "offscreen", ":4917",
                                "platform=offscreen offscreen=1 fellBack=0 variable=offscreen"},
                      ProbeCase{"UserAskedForMinimal", "minimal", std::nullopt,
                                "platform=minimal offscreen=1 fellBack=0 variable=minimal"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace toolkit
