// Tests of the plan that opens two windows on the screen without covering each other.
#include "toolkit/WindowPlan.h"

#include <QRect>

#include <gtest/gtest.h>

#include <ostream>

namespace toolkit {
namespace {

// A controller's needs at the desktop's font: natural 610x420, minimum 330x260.
constexpr WindowNeeds companion{{610, 420}, {330, 260}};

struct PlanCase {
    const char* title;
    std::vector<QRect> screens;
    WindowNeeds main;
    WindowPlan expected;
    int overlap = 0; // how many rows the two share: none but where both minimums cannot fit
};

void PrintTo(const PlanCase& input, std::ostream* output) {
    *output << input.title;
}

class WindowPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(WindowPlanTest, BothWindowsOnScreenOverlappingOnlyWhenNothingElseFits) {
    const PlanCase& c = GetParam();
    const WindowPlan plan = planWindows(c.screens, c.main, companion);
    EXPECT_EQ(plan.main, c.expected.main);
    EXPECT_EQ(plan.companion, c.expected.companion);
    EXPECT_EQ(plan.main.intersected(plan.companion).height(), c.overlap);
    const auto onSomeScreen = [&](const QRect& frame) {
        for (const QRect& screen : c.screens) {
            if (screen.contains(frame)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(onSomeScreen(plan.main));
    EXPECT_TRUE(onSomeScreen(plan.companion));
}

const QRect fullHd(0, 0, 1920, 1080);
const QRect withTaskbar(0, 32, 1280, 688); // a 1280x720 screen with a panel of 32 at the top

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlanTest,
    ::testing::Values(
        // The longest line needs 1400: the views get it, the controller the rest.
        PlanCase{"WideScreenTheViewsAsWideAsTheLongestLine",
                 {fullHd},
                 {{1400, 900}, {400, 300}},
                 {QRect(0, 0, 1400, 1080), QRect(1400, 0, 520, 1080)}},
        // Short lines: the views still take the larger share, three fifths of the screen.
        PlanCase{"ShortLinesStillTheLargerShare",
                 {fullHd},
                 {{700, 900}, {400, 300}},
                 {QRect(0, 0, 1152, 1080), QRect(1152, 0, 768, 1080)}},
        // Lines longer than the screen allows: the controller keeps its minimum width.
        PlanCase{"LongLinesLeaveTheControllerItsMinimum",
                 {withTaskbar},
                 {{2400, 900}, {400, 300}},
                 {QRect(0, 32, 950, 688), QRect(950, 32, 330, 688)}},
        // Twice the scale: 960x540 of the desktop's pixels, still side by side.
        PlanCase{"ScaledTwiceSideBySide",
                 {QRect(0, 0, 960, 540)},
                 {{1300, 900}, {400, 300}},
                 {QRect(0, 0, 630, 540), QRect(630, 0, 330, 540)}},
        // Too narrow for both: the controller below, at its minimum height, the whole width.
        PlanCase{"NarrowScreenTheControllerBelow",
                 {QRect(0, 0, 600, 800)},
                 {{900, 900}, {400, 300}},
                 {QRect(0, 0, 600, 540), QRect(0, 540, 600, 260)}},
        // A main window whose minimum leaves the controller no room beside it.
        PlanCase{"AWideMinimumPutsTheControllerBelow",
                 {QRect(0, 0, 1024, 768)},
                 {{900, 900}, {800, 300}},
                 {QRect(0, 0, 1024, 508), QRect(0, 508, 1024, 260)}},
        // Lower than both minimums (four panes at twice the scale on 1280x720): both wholly on
        // the screen, overlapping by what the minimums leave no room for.
        PlanCase{"TooLowForBothMinimumsBothStayOnTheScreen",
                 {QRect(0, 0, 640, 360)},
                 {{870, 734}, {242, 180}},
                 {QRect(0, 0, 640, 180), QRect(0, 100, 640, 260)},
                 80},
        // A projector as the second screen: the views fill it.
        PlanCase{"TheSecondScreenGetsTheViews",
                 {QRect(0, 0, 1366, 738), QRect(1366, 0, 1280, 720)},
                 {{900, 900}, {400, 300}},
                 {QRect(1366, 0, 1280, 720), QRect(0, 0, 610, 420)}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(WindowPlanTest, NoScreenPlansNothing) {
    const WindowPlan plan = planWindows({}, {{100, 100}, {10, 10}}, companion);
    EXPECT_TRUE(plan.main.isNull());
    EXPECT_TRUE(plan.companion.isNull());
}

} // namespace
} // namespace toolkit
