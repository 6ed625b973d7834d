// The merged procedure names and region numbers, and the report of names a file lacks.
#include "PalimboTestSupport.h"

#include "toolkit/TextPane.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace palimbo {
namespace {

using testing::ViewOf;
using testing::ViewsOf;

// Annotates each name as a procedure with the given region tags.
std::string Procedures(const std::vector<std::pair<std::string, std::string>>& namesAndTags) {
    // An empty list gives an empty text, which makes a file without procedures.
    std::string text;
    for (const auto& [name, tags] : namesAndTags) {
        // The pair {"P", "@4 @1"} becomes a "# @proc P" line, then "line @4 @1", then "#
        // @endproc", so the tags lie inside the procedure they belong to.
        text += "# @proc " + name + "\nline " + tags + "\n# @endproc\n";
    }
    return text;
}

// Each string in files stands for one file and holds its names separated by single spaces; an
// empty string is a file that names no procedure.
struct NameOrderCase {
    const char* description;
    std::vector<std::string> files; // each file's names, in the file's own order
    NameList expected;
};

class UnionOfNamesTest : public ::testing::TestWithParam<NameOrderCase> {};

// Turns each string of the case into an annotated file and compares the union over all the views
// with the expected list, order included.
TEST_P(UnionOfNamesTest, GivesEveryNameOnceInByteOrder) {
    std::vector<std::pair<std::string, std::string>> files;
    int fileNumber = 0;
    for (const auto& names : GetParam().files) {
        std::vector<std::pair<std::string, std::string>> procedures;
        std::size_t start = 0;
        while (start < names.size()) {
            // The last name has no space after it, so find gives npos and min brings that back to
            // the length. For "B A" the first pass takes "B" and moves start to 2; the second has
            // end 3, takes "A" and sets start to 4, which ends the loop.
            const auto end = std::min(names.find(' ', start), names.size());
            procedures.emplace_back(names.substr(start, end - start), "@1");
            start = end + 1;
        }
        // The running number gives the files of one case different names: file0, file1 and so on.
        files.emplace_back("file" + std::to_string(fileNumber++), Procedures(procedures));
    }
    EXPECT_EQ(UnionOfNames(ViewsOf(files)), GetParam().expected);
}

// The description becomes part of the test's name, so it must be unique in this list and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Orders, UnionOfNamesTest,
    ::testing::Values(
        NameOrderCase{"SortedWhateverTheFileOrder", {"Zeta Alpha Mid"}, {"Alpha", "Mid", "Zeta"}},
        NameOrderCase{
            "UpperCaseBeforeLowerCase", {"apple Banana Apple"}, {"Apple", "Banana", "apple"}},
        NameOrderCase{"ProperPrefixFirst", {"Sortable Sort SortA"}, {"Sort", "SortA", "Sortable"}},
        NameOrderCase{"HighBytesAfterAscii",
                      {"\xc3\xa9t\xc3\xa9 zebra Zebra"},
                      {"Zebra", "zebra", "\xc3\xa9t\xc3\xa9"}},
        NameOrderCase{"DuplicatesAcrossFilesOnce", {"B A", "A C", "C B"}, {"A", "B", "C"}},
        NameOrderCase{"AFileWithoutNamesAddsNothing", {"", "Only"}, {"Only"}}),
    [](const auto& info) { return std::string(info.param.description); });

TEST(NameSetsTest, EmptyViewListGivesEmptySets) {
    EXPECT_TRUE(UnionOfNames({}).empty());
    EXPECT_TRUE(UnionOfRegions("Any", {}).empty());
}

// P has 4 and 1 in one file and 2, 4 and 4 in another, which merge to 1, 2, 4. The file without P
// adds nothing, and the 9 of Q stays out although it stands in the same file as P.
TEST(NameSetsTest, RegionUnionMergesPanesThatDisagree) {
    const auto views = ViewsOf({{"a.py", Procedures({{"P", "@4 @1"}, {"Q", "@9"}})},
                                {"b.py", Procedures({{"P", "@2 @4 @4"}})},
                                {"c.py", Procedures({{"Q", "@3"}})}});
    EXPECT_EQ(UnionOfRegions("P", views), (std::vector<RegionNumber>{1, 2, 4}));
    EXPECT_EQ(UnionOfRegions("Q", views), (std::vector<RegionNumber>{3, 9}));
    EXPECT_TRUE(UnionOfRegions("Missing", views).empty());
    EXPECT_TRUE(UnionOfRegions("p", views).empty());
}

// Sorted as text these would come out as 0, 10, 100, 9.
TEST(NameSetsTest, RegionUnionOrdersNumericallyNotAsText) {
    const auto views = ViewsOf({{"a.py", Procedures({{"P", "@10 @9 @100 @0"}})}});
    EXPECT_EQ(UnionOfRegions("P", views), (std::vector<RegionNumber>{0, 9, 10, 100}));
}

TEST(NameSetsTest, TextListMemberNeedsAnExactlyEqualElement) {
    EXPECT_FALSE(TextListMember("A", {}));
    EXPECT_TRUE(TextListMember("A", {"B", "A", "A"}));
    EXPECT_FALSE(TextListMember("a", {"A"}));
    EXPECT_FALSE(TextListMember("Sort", {"SortA", "Sor"}));
    EXPECT_TRUE(TextListMember("", {"x", ""}));
}

// CheckNames writes to the program's typescript; these tests give it one of its own.
class CheckNamesTest : public ::testing::Test {
protected:
    // The writer refers to pane_, which dies with the fixture, while State() outlives the test.
    // TearDown must therefore drop the writer before the members are destroyed.
    void SetUp() override { State().typescript = NewWriter(pane_); }
    void TearDown() override { State().typescript.reset(); }
    std::string typescript() const { return pane_.text(); }

private:
    // Must stay declared before pane_, which is built from this pointer; members are initialised
    // in the order of their declaration.
    QPlainTextEdit* widget_ = new QPlainTextEdit;
    toolkit::TextPane pane_{widget_};
};

// ViewsOf puts the last file first, so the views run C, B, A. P is lacking in C and B and is
// reported in that order; Q is lacking in B alone. All the lines for one name come before those of
// the next.
TEST_F(CheckNamesTest, ReportsEachMissingNameGroupedByFileFromTheLastNamed) {
    const auto views = ViewsOf({{"A", Procedures({{"P", "@1"}, {"Q", "@1"}})},
                                {"B", ""},
                                {"C", Procedures({{"Q", "@1"}})}});
    const auto names = UnionOfNames(views);
    ASSERT_EQ(names, (NameList{"P", "Q"}));
    CheckNames(names, views);
    EXPECT_EQ(typescript(), "procedure annotation P not in file C\n"
                            "procedure annotation P not in file B\n"
                            "procedure annotation Q not in file B\n");
}

// The second Sort in one.c adds no line of its own. Sort and sort are two names, each lacking in
// the other file, and the upper-case one comes first in byte order.
TEST_F(CheckNamesTest, ANameListedTwiceIsNoComplaintAndCaseCounts) {
    const auto views = ViewsOf({{"one.c", Procedures({{"Sort", "@1"}, {"Sort", "@2"}})},
                                {"two.c", Procedures({{"sort", "@1"}})}});
    CheckNames(UnionOfNames(views), views);
    EXPECT_EQ(typescript(), "procedure annotation Sort not in file two.c\n"
                            "procedure annotation sort not in file one.c\n");
}

// The list is written by hand here, because a union taken from the views could not hold a name
// that is in none of them.
TEST_F(CheckNamesTest, ANameNoFileHasIsReportedForEveryFile) {
    const auto views =
        ViewsOf({{"x", Procedures({{"P", "@1"}})}, {"y", Procedures({{"P", "@1"}})}});
    CheckNames({"Ghost", "P"}, views);
    EXPECT_EQ(typescript(), "procedure annotation Ghost not in file y\n"
                            "procedure annotation Ghost not in file x\n");
}

// Three ways to have nothing to report: complete files, no names to look for, and no views to look
// in.
TEST_F(CheckNamesTest, NothingIsWrittenWhenNoFileLacksAName) {
    const auto views = ViewsOf({{"x", Procedures({{"P", "@1"}})}});
    CheckNames(UnionOfNames(views), views);
    CheckNames({}, views);
    CheckNames({"P"}, {});
    EXPECT_EQ(typescript(), "");
}

// Both the name and the file name hold conversion specifiers, which would be mangled if either
// were used as a format string.
TEST_F(CheckNamesTest, NamesWithAPercentSignAreWrittenAsTheyAre) {
    const auto views = ViewsOf({{"100%s.c", Procedures({{"P", "@1"}})}});
    CheckNames({"%s%d"}, views);
    EXPECT_EQ(typescript(), "procedure annotation %s%d not in file 100%s.c\n");
}

} // namespace
} // namespace palimbo
