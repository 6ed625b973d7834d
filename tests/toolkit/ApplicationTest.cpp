// Tests of the choice of Qt platform, and of the fallback to off-screen drawing in a real start.
#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Subprocess.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace toolkit {
namespace {

// Checks, as tables of cases, which list of platforms is handed to Qt, and then what a real start
// ends up with. The first table calls choosePlatform directly with made-up environments, so it
// needs no display. The second starts this binary again as a child with altered environment
// variables and compares the one-line report it prints. The last tests cover exits that bypass
// main: registered preparations must run on Qt's broken-connection warning or, failing that, among
// the exit handlers.
struct ChoiceCase {
    const char* title;
    PlatformEnvironment environment;
    // Empty means that no list is handed to Qt, so the user's own choice stands.
    std::optional<std::string> expectedList;
    bool expectedFallback;
};

class ChoosePlatformTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePlatformTest, PicksTheListToHandToQt) {
    const PlatformChoice choice = choosePlatform(GetParam().environment);
    EXPECT_EQ(choice.platformList, GetParam().expectedList);
    EXPECT_EQ(choice.offscreenIsFallback, GetParam().expectedFallback);
}

// With both displays present, the last flag decides: true gives "wayland;xcb;offscreen", false
// gives "xcb;offscreen" with Wayland left out. Each list ends in offscreen, which is what makes it
// the fallback.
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
    // The count passed below is 3, which leaves out the closing null pointer.
    char* argv[] = {program, option, name, nullptr};
    EXPECT_EQ(currentPlatformEnvironment(3, argv).requestedPlatform, "minimal");
}

// Starts a copy of this test binary that only creates the application object and reports the
// platform it got (see tests/TestMain.cpp).
testsupport::ChildRun runProbe(const testsupport::EnvironmentChanges& changes) {
    // applicationFilePath() needs a living QCoreApplication in the parent process.
    auto run =
        testsupport::runChild(QCoreApplication::applicationFilePath().toStdString(), {}, changes);
    // The report is compared as a whole string, so its line ending has to go first.
    while (!run.standardOutput.empty() && run.standardOutput.back() == '\n') {
        run.standardOutput.pop_back();
    }
    return run;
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
    // WAYLAND_DISPLAY is removed in every case; otherwise the desktop session running the tests
    // could change the platform chosen.
    const auto result = runProbe({{"PALIMBO_TEST_PLATFORM_PROBE", "1"},
                                  {"QT_QPA_PLATFORM", c.platformVariable},
                                  {"DISPLAY", c.display},
                                  {"WAYLAND_DISPLAY", std::nullopt}});
    // Stops here on a killed child, since its exit status and output would then say nothing
    // useful.
    ASSERT_TRUE(result.exitedNormally) << "the probe was killed; it said: " << result.standardError;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, c.expectedReport);
}

// For ":4917" a display is named, so xcb is tried, fails to connect, and offscreen follows:
// fellBack=1. When the user asks for offscreen, the platform is the same but fellBack=0.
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

// --- An exit that does not come back through main ------------------------------------------

int preparationsRun = 0;

void countPreparation() {
    ++preparationsRun;
}

// Writes to stderr because that is the stream a death test matches its pattern against.
void sayPrepared() {
    std::fputs("prepared\n", stderr);
}

TEST(AbruptExitTest, PreparationsRunOnceWhenQtWarnsThatTheDisplayConnectionBroke) {
    prepareForAbruptExit(countPreparation);
    ::testing::internal::CaptureStderr();
    qWarning("The X11 server is fine");
    // The counter is sampled between warnings to pin down which one triggered the run: 0 after the
    // unrelated text, 1 after the real one, still 1 after its repeat.
    const int afterAnotherWarning = preparationsRun;
    // Word for word what Qt logs before it calls exit(1).
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    const int afterTheWarning = preparationsRun;
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(afterAnotherWarning, 0);
    EXPECT_EQ(afterTheWarning, 1);
    EXPECT_EQ(preparationsRun, 1);
    // The warning itself still reaches the user.
    EXPECT_THAT(logged, ::testing::HasSubstr("The X11 connection broke"));
}

TEST(AbruptExitTest, WithoutTheWarningPreparationsRunAmongTheExitHandlers) {
    // The threadsafe style runs the statement in a freshly started process, so it inherits neither
    // threads nor the preparation registered by the test above.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepareForAbruptExit(sayPrepared);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), ::testing::HasSubstr("prepared"));
}

} // namespace
} // namespace toolkit
