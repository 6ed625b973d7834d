// The presenter's look ahead: the first line of a region's code over several panes.
#include "sourcepane/annotations/StepPreview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sourcepane {
namespace {

// One run of the look ahead: the texts become files f1.c, f2.c and so on, and expected names the
// file and the line text, or is nullopt when no file has code to show for the region.
struct Case {
    const char* title;
    std::vector<std::string> texts; // one file each, in command-line order
    RegionNumber region;
    std::optional<FileLine> expected;
    // Stands last with a default so that a case can leave it out; of these cases just the one
    // about tabs sets it.
    int tabWidth = defaultTabWidth;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its title
// rather than as a dump of its bytes.
void PrintTo(const Case& input, std::ostream* output) {
    *output << input.title;
}

class FirstLineOfRegion : public ::testing::TestWithParam<Case> {};

// Each file "fN.c", with procedure P entered.
TEST_P(FirstLineOfRegion, IsTheFirstLineWithCodeInTheFirstFileThatShowsOne) {
    const Case& c = GetParam();
    std::vector<PaneModel> models;
    models.reserve(c.texts.size());
    for (std::size_t index = 0; index < c.texts.size(); ++index) {
        const std::string name = "f" + std::to_string(index + 1) + ".c";
        models.emplace_back(AnnotatedSource::parse(c.texts[index], name, {}), name, c.tabWidth);
        // Entered in each model, even one whose text has no P: in
        // AFileWithoutTheRegionIsPassedOver the second file has region 2 only under Q, and the
        // answer must come from f3.c.
        models.back().enter("P", ScrollMode::Centre);
    }
    // Gathered only once models is complete, since a vector that grows may move its elements and
    // leave earlier pointers dangling.
    std::vector<const PaneModel*> pointers;
    for (const PaneModel& model : models) {
        pointers.push_back(&model);
    }
    EXPECT_EQ(firstLineOfRegion(pointers, c.region), c.expected);
}

// Must stay longer than previewLineBytes, or ALongLineIsShortened would have nothing to cut.
const std::string longCode(150, 'x');

// Expected lines have neither their indentation nor the tag comment. In the tab case, at width 4,
// the code starts in column 4, "x =" ends at column 7 and the second tab fills that one column,
// giving "x = 1;".
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLineOfRegion,
    ::testing::Values(Case{"TheFirstFileWins",
                           {"@proc P\n    a(); // @1\n    b(); // @2\n", "@proc P\nc(); // @2\n"},
                           2,
                           FileLine{"f1.c", "b();"}},
                      Case{"AFileWithoutTheRegionIsPassedOver",
                           {"@proc P\na(); // @1\n", "@proc Q\nq(); // @2\n",
                            "@proc P\n\tc(); // @2\n"},
                           2,
                           FileLine{"f3.c", "c();"}},
                      Case{"OfARegionOverSeveralRunsTheFirstLine",
                           {"@proc P\nz(); // @3\nm();\ny(); // @3\n"},
                           3,
                           FileLine{"f1.c", "z();"}},
                      // A tag above a blank line gives the region that line, which says nothing.
                      Case{"BlankLinesAreLookedPast",
                           {"@proc P\n// @4\n\n   \n  w(); // @4\n"},
                           4,
                           FileLine{"f1.c", "w();"}},
                      Case{"OnlyBlankLinesGiveNone", {"@proc P\n// @4\n\n"}, 4, std::nullopt},
                      Case{"TabsAfterTheCodeAlignAsInThePane",
                           {"@proc P\n\tx =\t1; // @1\n"},
                           1,
                           FileLine{"f1.c", "x = 1;"},
                           4},
                      Case{"ControlsAreShownAsEscapes",
                           {"@proc P\nputs(\"\x1b[2J\"); /* \xE2\x80\xAE */ // @1\n"},
                           1,
                           FileLine{"f1.c", "puts(\"\\x1b[2J\"); /* \\u{202E} */"}},
                      Case{"ALongLineIsShortened",
                           {"@proc P\n" + longCode + " // @1\n"},
                           1,
                           FileLine{"f1.c", std::string(previewLineBytes, 'x') + "\u2026"}},
                      Case{"NoFileHasTheRegion", {"@proc P\na(); // @1\n"}, 9, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace sourcepane
