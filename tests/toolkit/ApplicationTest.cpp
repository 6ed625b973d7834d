// Tests of the choice of Qt platform, and of the fallback to off-screen drawing in a real start.
#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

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

// Starts a copy of this test binary that only creates the application object and reports the
// platform it got (see tests/TestMain.cpp).
struct ProbeCase {
    const char* title;
    std::optional<const char*> platformVariable;
    std::optional<const char*> display;
    const char* expectedReport;
};

class RealStartTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(RealStartTest, EndsOnTheExpectedPlatformWithoutAborting) {
    const ProbeCase& c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PALIMBO_TEST_PLATFORM_PROBE", "1");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (c.platformVariable) {
        environment.insert("QT_QPA_PLATFORM", *c.platformVariable);
    }
    if (c.display) {
        environment.insert("DISPLAY", *c.display);
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe did not finish";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit)
        << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().trimmed().toStdString(), c.expectedReport);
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
