// Tests of the tab stops: a file's width from its EditorConfig, and lines with their tabs expanded.
#include "sourcepane/annotations/TabStops.h"
#include "sourcepane/annotations/EditorConfig.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sourcepane {
namespace {

// --- Expanding ---------------------------------------------------------------------------------

struct ExpandCase {
    const char* title;
    // Raw bytes, which need not be valid UTF-8.
    std::string bytes;
    int tabWidth;
    std::string expanded;
    std::size_t columns; // how wide it shows, a column for each character
};

// Keeps failure messages to the title, as some inputs hold NULs and invalid bytes that print
// badly.
void PrintTo(const ExpandCase& input, std::ostream* output) {
    *output << input.title;
}

class ExpandTabsTest : public ::testing::TestWithParam<ExpandCase> {};

// Both functions get the same bytes and width, so the text that expandTabs builds and the width
// that columnsOf counts are held to the same stops.
TEST_P(ExpandTabsTest, ReachesTheNextStop) {
    EXPECT_EQ(expandTabs(GetParam().bytes, GetParam().tabWidth), GetParam().expanded);
    EXPECT_EQ(columnsOf(GetParam().bytes, GetParam().tabWidth), GetParam().columns);
}

// Lets the expected strings below state each tab's width as a number, which is easier to check
// than a run of blanks.
std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

// A tab fills up to the next multiple of the width and takes at least one column. At width 4,
// "abc" ends at column 3, so its tab is one space and x lands in column 4, 5 columns in all;
// "abcd" already ends on a stop, so its tab is four spaces and the total is 9. Invalid bytes pass
// through unchanged but count one each: the two bytes of the truncated sequence leave two spaces
// to the stop. The NUL case gives its lengths, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExpandTabsTest,
    ::testing::Values(
        ExpandCase{"NoTab", "int x;", 4, "int x;", 6},
        ExpandCase{"LeadingTabOfFour", "\tx", 4, spaces(4) + "x", 5},
        ExpandCase{"TabAfterTextOfFour", "abc\tx", 4, "abc" + spaces(1) + "x", 5},
        ExpandCase{"TabAtAStopOfFour", "abcd\tx", 4, "abcd" + spaces(4) + "x", 9},
        ExpandCase{"TwoTabsOfTwo", "a\t\tb", 2, "a" + spaces(1) + spaces(2) + "b", 5},
        ExpandCase{"WidthOne", "a\tb\t", 1, "a b ", 4},
        ExpandCase{"Eight", "ab\tc", 8, "ab" + spaces(6) + "c", 9},
        ExpandCase{"TwoByteCharacterIsOneColumn", "\xc3\xa9\tx", 4, "\xc3\xa9" + spaces(3) + "x",
                   5},
        ExpandCase{"AstralCharacterIsOneColumn", "\xf0\x9f\x98\x80\tx", 4,
                   "\xf0\x9f\x98\x80" + spaces(3) + "x", 5},
        // Each byte of an invalid sequence is a column of its own, as each shows as U+FFFD.
        ExpandCase{"InvalidByte", "\xff\tx", 4, "\xff" + spaces(3) + "x", 5},
        ExpandCase{"TruncatedSequence", "\xe2\x82\tx", 4, "\xe2\x82" + spaces(2) + "x", 5},
        ExpandCase{"StrayContinuationBytes", "\x80\x80\x80\tx", 4, "\x80\x80\x80" + spaces(1) + "x",
                   5},
        ExpandCase{"OverlongSequence", "\xc0\xaf\tx", 4, "\xc0\xaf" + spaces(2) + "x", 5},
        ExpandCase{"EncodedSurrogate", "\xed\xa0\x80\tx", 4, "\xed\xa0\x80" + spaces(1) + "x", 5},
        ExpandCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80\t", 8,
                   "\xf4\x90\x80\x80" + spaces(4), 8},
        ExpandCase{"NulIsAColumn", std::string("a\0\t", 3), 4, std::string("a\0", 2) + spaces(2),
                   4}),
    [](const auto& info) { return std::string(info.param.title); });

// --- A file's width ----------------------------------------------------------------------------

struct EditorConfigCase {
    const char* title;
    std::string editorConfig; // written to the folder's .editorconfig; none when empty
    // Decides which sections apply, as their patterns are matched against it.
    std::string fileName;
    int tabWidth;
};

void PrintTo(const EditorConfigCase& input, std::ostream* output) {
    *output << input.title;
}

class TabWidthForTest : public ::testing::TestWithParam<EditorConfigCase> {};

// Binary mode keeps each "\n" as written on every platform. The stream is a temporary, so the file
// is flushed and closed by the end of the statement and can be read straight after. An existing
// file is replaced, which a test below uses to change its settings midway.
void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

TEST_P(TabWidthForTest, FollowsTheFilesEditorConfig) {
    const testsupport::TemporaryFolder folder("tabs");
    // A root of its own, so no .editorconfig above the temporary folder can reach in.
    writeFile(folder / ".editorconfig", "root = true\n" + GetParam().editorConfig);
    writeFile(folder / GetParam().fileName, "int x;\n");
    EXPECT_EQ(tabWidthFor((folder / GetParam().fileName).string()), GetParam().tabWidth);
}

// A width of 32 is taken, while 33, 0, -4 and a number too big for 64 bits are refused and give
// the default, not the nearest allowed width. A value must be a number as a whole: "4x" isn't read
// as 4 but passed over, so indent_size = 2 decides. The order of the two keys doesn't matter, as
// tab_width wins even when it comes after indent_size. The word "tab" as indent_size gives no
// number, so the default stands.
INSTANTIATE_TEST_SUITE_P(
    Files, TabWidthForTest,
    ::testing::Values(
        EditorConfigCase{"NothingSaid", "", "a.c", defaultTabWidth},
        EditorConfigCase{"TabWidth", "[*]\ntab_width = 4\n", "a.c", 4},
        EditorConfigCase{"IndentSizeWithoutTabWidth", "[*]\nindent_size = 2\n", "a.c", 2},
        EditorConfigCase{"TabWidthOverIndentSize", "[*]\nindent_size = 2\ntab_width = 4\n", "a.c",
                         4},
        EditorConfigCase{"IndentSizeTab", "[*]\nindent_style = tab\nindent_size = tab\n", "a.c",
                         defaultTabWidth},
        EditorConfigCase{"AnotherFilesSection", "[*.py]\ntab_width = 4\n", "a.c", defaultTabWidth},
        EditorConfigCase{"ItsOwnSection", "[*.py]\ntab_width = 4\n[*.c]\ntab_width = 3\n", "a.c",
                         3},
        EditorConfigCase{"UpperCaseKey", "[*]\nTAB_WIDTH = 4\n", "a.c", 4},
        EditorConfigCase{"Widest", "[*]\ntab_width = 32\n", "a.c", 32},
        EditorConfigCase{"TooWide", "[*]\ntab_width = 33\n", "a.c", defaultTabWidth},
        EditorConfigCase{"Huge", "[*]\ntab_width = 99999999999999999999\n", "a.c", defaultTabWidth},
        EditorConfigCase{"Zero", "[*]\ntab_width = 0\n", "a.c", defaultTabWidth},
        EditorConfigCase{"Negative", "[*]\ntab_width = -4\n", "a.c", defaultTabWidth},
        EditorConfigCase{"NotANumber", "[*]\ntab_width = four\n", "a.c", defaultTabWidth},
        EditorConfigCase{"NotANumberFallsToIndentSize", "[*]\ntab_width = 4x\nindent_size = 2\n",
                         "a.c", 2},
        EditorConfigCase{"Malformed", "[*\ntab_width = 4\n", "a.c", defaultTabWidth}),
    [](const auto& info) { return std::string(info.param.title); });

// The nearest .editorconfig wins over the ones above it, down to one that says root = true.
TEST(TabWidthFor, TheNearestEditorConfigWinsAndARelativePathWorks) {
    const testsupport::TemporaryFolder folder("tabs");
    writeFile(folder / ".editorconfig", "root = true\n[*]\ntab_width = 4\n");
    std::filesystem::create_directory(folder / "inner");
    // Has no root line, so the search goes on to the outer file. For a.c both files give a width
    // and the nearer 2 wins; b.py doesn't match [*.c] and gets 4 from above.
    writeFile(folder / "inner" / ".editorconfig", "[*.c]\ntab_width = 2\n");
    writeFile(folder / "inner" / "a.c", "");
    writeFile(folder / "inner" / "b.py", "");
    EXPECT_EQ(tabWidthFor((folder / "inner" / "a.c").string()), 2);
    EXPECT_EQ(tabWidthFor((folder / "inner" / "b.py").string()), 4);

    // The current directory belongs to the whole process, so it is put back before the result is
    // checked, and later tests start from where they would have been.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "inner");
    const int relative = tabWidthFor("a.c");
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, 2);
}

// The files a file's EditorConfig is read from, which the program watches: its own folder's,
// there or not, then those above, nearest first, up to the first that says root = true at its
// top, whatever the case of its words; relative when the file's name is.
TEST(EditorConfigFiles, AreThoseFromTheFilesFolderUpToTheRoot) {
    const testsupport::TemporaryFolder folder("editorconfig");
    const std::filesystem::path inner = folder / "inner";
    const std::filesystem::path deeper = inner / "deeper";
    std::filesystem::create_directories(deeper);
    // The words are in mixed case on purpose: the search must still stop here, or files above the
    // temporary folder would join the list.
    writeFile(folder / ".editorconfig", "ROOT = True\n");
    // Here the root line stands below a section header, so it must not end the search, and the
    // outer file stays in the expected list.
    writeFile(inner / ".editorconfig", "[*]\nroot = true\ntab_width = 2\n");
    writeFile(deeper / "a.c", "");
    // No .editorconfig is ever written to the deeper folder, yet its path comes first, so that one
    // created there later can be noticed.
    EXPECT_EQ(editorConfigFilesFor((deeper / "a.c").string()),
              (std::vector<std::string>{(deeper / ".editorconfig").string(),
                                        (inner / ".editorconfig").string(),
                                        (folder / ".editorconfig").string()}))
        << "root = true in a section counts for nothing";
    // The same file with its root line moved to the top, now without spaces around the equals
    // sign. The search ends here and the outer file drops out of the list.
    writeFile(inner / ".editorconfig", "root=true\n[*]\ntab_width = 2\n");
    EXPECT_EQ(editorConfigFilesFor((deeper / "a.c").string()),
              (std::vector<std::string>{(deeper / ".editorconfig").string(),
                                        (inner / ".editorconfig").string()}));
    // The width is text at this level, where tabWidthFor gives a number.
    EXPECT_EQ(editorConfigFor((deeper / "a.c").string()).tabWidth, "2");

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deeper);
    const std::vector<std::string> relative = editorConfigFilesFor("a.c");
    std::filesystem::current_path(before);
    // Both paths are relative to the file's folder, and the climb is written as "..". It ends
    // after one step, at the inner folder's root line.
    EXPECT_EQ(relative, (std::vector<std::string>{".editorconfig", "../.editorconfig"}));
}

TEST(EditorConfigFiles, TheLanguageIsReadAsWritten) {
    const testsupport::TemporaryFolder folder("editorconfig");
    // The key is in capitals and is still found, while the value must keep its own capitals.
    writeFile(folder / ".editorconfig", "root = true\n[*.ts]\nPALIMBO_LANGUAGE = JavaScript\n");
    EXPECT_EQ(editorConfigFor((folder / "a.ts").string()).language, "JavaScript");
    // The section covers *.ts alone, so the setting must not reach a.c in the same folder.
    EXPECT_EQ(editorConfigFor((folder / "a.c").string()).language, "");
}

} // namespace
} // namespace sourcepane
