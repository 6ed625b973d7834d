// Tests of how a split's room is shared by what each pane needs.
#include "toolkit/RoomShares.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <vector>

namespace toolkit {
namespace {

using ::testing::ElementsAreArray;

// A pane of 30 pixels of header and margins, `content` pixels of lines, at least 50 of them.
Extent lines(int content) {
    return {.frame = 30, .content = content, .least = 50};
}
// A pane that shows only its note: 30 of frame and a 20-pixel line, exactly.
const Extent noteOnly{.frame = 30, .content = 20, .exact = true};

struct AlongCase {
    const char* title;
    int room;
    std::vector<Extent> extents;
    std::vector<int> expected;
};

void PrintTo(const AlongCase& input, std::ostream* output) {
    *output << input.title;
}

class ShareAlongTest : public ::testing::TestWithParam<AlongCase> {};

TEST_P(ShareAlongTest, SharesTheRoomByNeed) {
    const AlongCase& c = GetParam();
    const std::vector<int> sizes = shareAlong(c.room, c.extents);
    EXPECT_THAT(sizes, ElementsAreArray(c.expected));
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), c.room) << "the room is filled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareAlongTest,
    ::testing::Values(
        AlongCase{"InProportionToWhatEachShows", 460, {lines(100), lines(300)}, {130, 330}},
        AlongCase{
            "MoreRoomThanNeededGrowsEachInProportion", 860, {lines(100), lines(300)}, {230, 630}},
        // Too little room for both (340 for 400 of lines): the first would get 8.5; it keeps
        // its least, 50, and the other the rest. Room to spare: the same floor.
        AlongCase{"NoneBelowItsLeast", 400, {lines(10), lines(390)}, {80, 320}},
        AlongCase{"NoneBelowItsLeastWithRoomToSpare", 600, {lines(10), lines(390)}, {80, 520}},
        // Room for both contents (10 + 390) and 20 over, not for the first's least (50): it gets
        // its 10 and the 20, and the second keeps all its 390 rather than scroll.
        AlongCase{"ALeastYieldsToAnotherPanesContent", 480, {lines(10), lines(390)}, {60, 420}},
        // The pane with only its note takes its 50 exactly; the others share the rest.
        AlongCase{"ANoteOnlyPaneTakesItsNeedExactly",
                  400,
                  {lines(100), noteOnly, lines(100)},
                  {175, 50, 175}},
        AlongCase{"NothingToShareBySharesEqually", 300, {lines(0), lines(0)}, {150, 150}},
        AlongCase{"OnlyNotesSpreadTheRestEqually", 300, {noteOnly, noteOnly}, {150, 150}},
        // 120 is less than the leasts (80 + 80): each gets half, in proportion to them.
        AlongCase{"TooLittleRoomSharedByTheLeasts", 120, {lines(500), lines(10)}, {60, 60}},
        AlongCase{"OnePaneTakesAll", 333, {lines(10)}, {333}},
        // Rounding never loses a pixel: 100 of room for lines shared 1:1:1.
        AlongCase{"WholePixelsAddUp", 190, {lines(60), lines(60), lines(60)}, {64, 63, 63}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ShareRoomTest, AGridRowIsAsHighAsItsNeediestPaneAndItsWidthsFollowItsLines) {
    // Four panes in two rows; the bottom row's second pane shows only its note.
    const std::vector<PaneNeed> needs = {
        {lines(200), lines(300)},
        {lines(600), lines(100)},
        {lines(400), lines(100)},
        {{.frame = 30, .content = 300, .exact = true}, noteOnly},
    };
    const RoomPlan plan = shareRoom(QSize(1004, 604), 4, {{0, 1}, {2, 3}}, needs);
    // Heights: the top row needs 300 of lines, the bottom 100; 600 - 60 of frames = 540.
    EXPECT_THAT(plan.rowHeights, ElementsAreArray({435, 165}));
    // Top widths: 1000 - 60 = 940 by 200:600; bottom: the note's 330, the rest to pane 2.
    EXPECT_EQ(plan.panes[0], QSize(265, 435));
    EXPECT_EQ(plan.panes[1], QSize(735, 435));
    EXPECT_EQ(plan.panes[2], QSize(670, 165));
    EXPECT_EQ(plan.panes[3], QSize(330, 165));
}

TEST(ShareRoomTest, StackedPanesAreRowsOfOneAndTakeTheWholeWidth) {
    const std::vector<PaneNeed> needs = {{lines(900), lines(100)}, {lines(10), noteOnly}};
    const RoomPlan plan = shareRoom(QSize(500, 404), 4, {{0}, {1}}, needs);
    EXPECT_EQ(plan.panes[0], QSize(500, 350));
    EXPECT_EQ(plan.panes[1], QSize(500, 50));
}

} // namespace
} // namespace toolkit
