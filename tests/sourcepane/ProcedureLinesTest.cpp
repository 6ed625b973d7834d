// Tests of the line index of an entered procedure: its region index and line numbers agree with
// the lines it makes, for small procedures of every shape and for one long enough to be indexed
// on several threads.
#include "sourcepane/annotations/AnnotatedSource.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using ::testing::ElementsAre;

ProcedureLines linesOf(const std::string& file, const std::string& name) {
    return AnnotatedSource::parse(file, "procedures.c", {}).linesOf(name);
}

// The shown lines of `region` found the slow way: every made line asked whether it belongs.
std::vector<std::size_t> linesWalkedFor(const std::vector<ShownLine>& made, RegionNumber region) {
    std::vector<std::size_t> found;
    for (std::size_t index = 0; index < made.size(); ++index) {
        if (std::binary_search(made[index].regions.begin(), made[index].regions.end(), region)) {
            found.push_back(index);
        }
    }
    return found;
}

// Runs of consecutive file line numbers, found the slow way.
std::vector<LineNumberRun> runsWalkedFor(const std::vector<ShownLine>& made,
                                         const std::vector<std::size_t>& indices) {
    std::vector<LineNumberRun> runs;
    for (const std::size_t index : indices) {
        const std::uint32_t number = made[index].lineNumber;
        if (!runs.empty() && runs.back().last + 1 == number) {
            runs.back().last = number;
            continue;
        }
        runs.push_back({number, number});
    }
    return runs;
}

// What a Step and the header read from the index is what the lines themselves say: for every
// region, its ranges hold exactly the lines that belong to it, ascending with a gap between each
// two, and their line numbers run as the lines' numbers do; each line is made the same one by one
// as all at once, with the number the index gives it.
void expectIndexAgreesWithItsLines(const ProcedureLines& lines) {
    const std::vector<ShownLine> made = lines.all();
    ASSERT_EQ(made.size(), lines.size());
    std::vector<RegionNumber> regionsOfLines;
    for (std::size_t index = 0; index < made.size(); ++index) {
        ASSERT_EQ(lines.lineNumber(index), made[index].lineNumber) << "line " << index;
        ASSERT_EQ(lines.text(index), made[index].text) << "line " << index;
        ASSERT_EQ(lines.linesLeftOutAt(index), made[index].linesLeftOut) << "line " << index;
        regionsOfLines.insert(regionsOfLines.end(), made[index].regions.begin(),
                              made[index].regions.end());
    }
    EXPECT_EQ(lines.lastLineNumber(), made.empty() ? 0 : made.back().lineNumber);
    std::sort(regionsOfLines.begin(), regionsOfLines.end());
    regionsOfLines.erase(std::unique(regionsOfLines.begin(), regionsOfLines.end()),
                         regionsOfLines.end());
    for (const RegionNumber region : regionsOfLines) {
        SCOPED_TRACE("region " + std::to_string(region));
        EXPECT_TRUE(std::binary_search(lines.regions().begin(), lines.regions().end(), region));
        const std::span<const ShownLineRange> ranges = lines.linesOfRegion(region);
        for (std::size_t range = 1; range < ranges.size(); ++range) {
            EXPECT_LT(ranges[range - 1].end, ranges[range].begin) << "ranges apart and ascending";
        }
        const std::vector<std::size_t> indices = indicesOf(ranges);
        EXPECT_EQ(indices, linesWalkedFor(made, region));
        EXPECT_EQ(lines.shownLineCountOf(region), indices.size());
        const std::vector<LineNumberRun> runs = runsWalkedFor(made, indices);
        EXPECT_EQ(lines.lineNumberRuns(ranges), runs);
        // The first runs alone, as a header takes them.
        const std::size_t few = std::min<std::size_t>(runs.size(), 2);
        EXPECT_EQ(lines.lineNumberRuns(ranges, few),
                  std::vector<LineNumberRun>(runs.begin(),
                                             runs.begin() + static_cast<std::ptrdiff_t>(few)));
    }
}

struct IndexCase {
    const char* title;
    std::string file;
    std::string procedure;
    std::vector<std::uint32_t> lineNumbers; // of the shown lines
};

class ProcedureLinesTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ProcedureLinesTest, TheRegionIndexAndLineNumbersAgreeWithTheLines) {
    const IndexCase& test = GetParam();
    const ProcedureLines lines = linesOf(test.file, test.procedure);
    std::vector<std::uint32_t> numbers;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        numbers.push_back(lines.lineNumber(index));
    }
    EXPECT_EQ(numbers, test.lineNumbers);
    expectIndexAgreesWithItsLines(lines);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, ProcedureLinesTest, ::testing::Values(
    IndexCase{"OneRegionOnEveryLine",
              "// @proc P\na; // @1\nb; // @1\nc; // @1\n// @endproc\n", "P", {2, 3, 4}},
    IndexCase{"HiddenTagLinesGiveTheirTagsToTheNextShownLine",
              "// @proc P\n// @1\na;\n// @2\n\n// @3\nb; // @1\n// @endproc\n", "P", {3, 5, 7}},
    IndexCase{"ARegionInPiecesWithOtherRegionsBetween",
              "/* @proc P */\nx; /* @1 */\ny; /* @2 */\nz; /* @1,2 */\nw; /* @3 @1 */\n/* @endproc */\n",
              "P", {2, 3, 4, 5}},
    IndexCase{"HiddenLinesInsideARegionSplitItsLineNumbers",
              "# @proc P\na # @4\n# @4\nb # @4\nc # @4\n# @endproc\n", "P", {2, 4, 5}},
    IndexCase{"TagsAfterTheLastShownLineAreListedButShownNowhere",
              "// @proc P\na; // @1\n// @9\n// @endproc\n", "P", {2}},
    IndexCase{"CarriageReturnLineEnds",
              "// @proc P\r\na; // @1\r\rb; // @2\r\n// @1\rc;\r\n", "P", {2, 3, 4, 6}},
    IndexCase{"AProcedureTheFileLacksHasNoLines", "// @proc P\na; // @1\n", "Q", {}},
    IndexCase{"ABlankLineWithoutMarksIsShown",
              "-- @proc P\n\n   \nx -- @2\n-- @endproc", "P", {2, 3, 4}},
    IndexCase{"LinesLeftOutStandAsOneLine",
              "// @proc P\na; // @1\n// @hide\nb; // c\n// @endhide\nc; // @1\n// @endproc\n",
              "P", {2, 3, 6}},
    IndexCase{"HiddenTagLinesBesideLinesLeftOut",
              "// @proc P\n// @2\n// @hide\nx\n// @endhide\n// @3\ny; // @2\n", "P", {3, 7}},
    IndexCase{"BlocksLeftOutBackToBack",
              "@proc P\n@hide\n@endhide\n@hide\n@endhide\nx @1\n", "P", {2, 4, 6}},
    IndexCase{"LinesLeftOutToTheEnd", "@proc P\nx @1\n@hide\ny\n", "P", {2, 3}},
    IndexCase{"ARegionOnEitherSideOfLinesLeftOut",
              "@proc P\na @1\n@hide\nb\n@endhide\nc @1\n", "P", {2, 3, 6}}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

TEST(LinesLeftOut, TheLineInTheirPlaceSaysHowManyAndScreenReadersAreToldInWords) {
    EXPECT_EQ(leftOutText(1), "\u22EF 1 line");
    EXPECT_EQ(leftOutText(20), "\u22EF 20 lines");
    EXPECT_EQ(leftOutDescription(1), "1 line left out");
    EXPECT_EQ(leftOutDescription(20), "20 lines left out");
    const ProcedureLines lines = linesOf("@proc P\na @1\n@hide\nb\n@endhide\nc @1\n", "P");
    EXPECT_THAT(indicesOf(lines.linesOfRegion(1)), ElementsAre(0, 2));
    EXPECT_EQ(lines.lineNumberRuns(lines.linesOfRegion(1)),
              (std::vector<LineNumberRun>{{2, 2}, {6, 6}}));
    EXPECT_EQ(lines.linesLeftOutAt(1), 3u);
}

// Past 8 MiB the index is found on helper threads, each counting then writing the line starts
// of a part of the bytes; the parts' seams fall anywhere, inside a line, a mark, a comment or a
// "\r\n", and the result must be the same as one pass would give. The pattern repeats every 7
// lines: four regions in runs, hidden tag lines, and a long line so that few lines make the
// size. Lines end with "\n", or with "\r\n" and now and then a lone "\r", the file's last line
// with one too.
class LongProcedureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LongProcedureTest, IndexedOnSeveralThreadsItAgreesWithItsLines) {
    const std::string lineEnd = GetParam();
    const bool carriageReturns = lineEnd != "\n";
    std::string file = "// @proc Long" + lineEnd;
    const std::size_t groups = 7'000;
    const std::string padding(1200, 'p');
    for (std::size_t group = 0; group < groups; ++group) {
        const std::string region = std::to_string(group % 4 + 1);
        const std::string odd = carriageReturns && group % 3 == 0 ? "\r" : lineEnd;
        file += "    value = value * 31 + " + std::to_string(group) + "; // @" + region + odd;
        file += "    // @" + region + lineEnd;
        file += "    other = value ^ 0x5bd1e995; // @" + region + ",9" + lineEnd;
        file += "    " + padding + odd;
        file += "    /* @" + std::to_string(group % 4 + 2) + " */" + lineEnd;
        file += "    more(value); /* @" + std::to_string(group % 4 + 2) + " */" + odd;
        file += "    tail(); // a comment with user@example.org in it" + lineEnd;
    }
    file += "// @endproc" + lineEnd;
    ASSERT_GT(file.size(), std::size_t{8} << 20) << "large enough to be indexed on threads";
    const ProcedureLines lines = linesOf(file, "Long");
    EXPECT_EQ(lines.size(), groups * 5);
    EXPECT_EQ(lines.lineNumber(0), 2u);
    EXPECT_EQ(lines.lineNumber(1), 4u) << "the hidden tag line is skipped";
    EXPECT_EQ(lines.lastLineNumber(), 1 + groups * 7);
    EXPECT_THAT(lines.regions(), ElementsAre(1, 2, 3, 4, 5, 9));
    expectIndexAgreesWithItsLines(lines);
}

// A seam inside a caption's text shows the part after it an "@2" that the caption holds as
// text, not as a mark: the caption's line holds marks alone, so it is hidden however the seams
// fall. The captions take nearly all the bytes, so every seam falls in one.
TEST(LongProcedure, ASeamInsideACaptionKeepsItsLineHidden) {
    std::string file = "// @proc Long\n";
    std::string caption = "// @caption 1";
    while (caption.size() < 4000) {
        caption += " then @2 and @3,4 again";
    }
    const std::size_t captions = (std::size_t{9} << 20) / caption.size();
    for (std::size_t line = 0; line < captions; ++line) {
        file += caption + "\n";
        file += "step(" + std::to_string(line) + "); // @1\n";
    }
    const ProcedureLines lines = linesOf(file, "Long");
    EXPECT_EQ(lines.size(), captions) << "the steps alone";
    EXPECT_EQ(lines.lineNumber(0), 3u);
    EXPECT_EQ(lines.lineNumber(1), 5u);
    EXPECT_EQ(lines.lastLineNumber(), 1 + 2 * captions);
    EXPECT_THAT(lines.regions(), ElementsAre(1));
    expectIndexAgreesWithItsLines(lines);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, LongProcedureTest, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Newlines" : "CarriageReturns");
                         });

} // namespace
} // namespace sourcepane
