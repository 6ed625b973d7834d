// Tests of the annotation parser: marks, shown lines, line ends, odd bytes and complaints.
#include "sourcepane/annotations/AnnotatedSource.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {

// Lets a failing comparison print the line rather than its bytes.
void PrintTo(const ShownLine& line, std::ostream* out) {
    *out << "{line " << line.lineNumber << ", \"" << line.text << "\", regions";
    // Regions print in the order the line stores them, each after a blank, so a line tagged 2 and
    // 5 ends in "regions 2 5" and an untagged one in a bare "regions".
    for (RegionNumber region : line.regions) {
        *out << ' ' << region;
    }
    // An ordinary line has zero here and prints nothing more. A line that stands for five left out
    // ones prints ", 5 left out", so two lines with the same text but different counts can be told
    // apart in a failure.
    if (line.linesLeftOut > 0) {
        *out << ", " << line.linesLeftOut << " left out";
    }
    *out << '}';
}

namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What one parse gives by its two ways out: the returned source and the lines it hands to its
// callback while it runs.
struct Parsed {
    AnnotatedSource source;
    // The lines as the callback got them, in order, warnings among them, each still with its "\n".
    // Expected lists therefore go through withLineEnds before a comparison.
    std::vector<std::string> complaints;
};

// The default name is what puts "f.c:" in front of the complaints expected throughout these tests.
// Passing another name means passing the scanning too, since it comes first.
Parsed parseCollecting(std::string_view bytes, Scanning scanning = Scanning::Automatic,
                       std::string_view fileName = "f.c") {
    // The result object has to exist before the parse starts, because the callback holds a
    // reference to it and appends to its complaints during the call. Each line arrives as a view
    // and is copied into a string, so nothing here depends on how long the parser's buffer lives.
    Parsed parsed;
    parsed.source = AnnotatedSource::parse(
        bytes, fileName, [&parsed](std::string_view line) { parsed.complaints.emplace_back(line); },
        scanning);
    return parsed;
}

// Each procedure's bytes are kept exactly as they stand in the file: whole lines, from its "@proc"
// (or "@nested") line on, in file order, a nested one inside its outer one's. (A procedure whose
// line opens the next one has none.)
void expectKeptAsInTheFile(const AnnotatedSource& source, const std::string& file) {
    // Where the next search starts. It moves forward only to the start of the last procedure
    // found, so that a procedure coming earlier in the file than the one before it is not found,
    // and the order gets checked along with the bytes.
    std::size_t from = 0;
    for (const std::string& name : source.procedureNames()) {
        SCOPED_TRACE("procedure " + name);
        const std::string_view kept = source.procedureText(name);
        // Looking for an empty string would succeed at once and then fail the check for a mark on
        // the first line, so procedures without lines are passed over. In "@proc A @proc B", A is
        // such a one.
        if (kept.empty()) {
            continue;
        }
        // The search compares bytes, so any change to a line end, a blank or a mark in the kept
        // text makes it fail. The assertion below then leaves this helper, but not the test that
        // called it.
        const std::size_t at = file.find(kept, from);
        ASSERT_NE(at, std::string::npos) << "kept: " << kept;
        // A procedure starts either at the very start of the file or just after a line end; the
        // test for zero comes first so that the byte before the file is not read. A lone "\r"
        // counts as a line end too.
        EXPECT_TRUE(at == 0 || file[at - 1] == '\n' || file[at - 1] == '\r') << "at " << at;
        // One past the last kept byte. The text is not empty here, so end is at least 1 and
        // reading the byte before it is in range.
        const std::size_t end = at + kept.size();
        EXPECT_TRUE(end == file.size() || file[end - 1] == '\n' || file[end - 1] == '\r');
        // If the text has no line end, find_first_of gives npos and substr takes all of it, which
        // is what a last line without a newline needs.
        const std::string_view firstLine = kept.substr(0, kept.find_first_of("\r\n"));
        EXPECT_TRUE(firstLine.find("@proc") != std::string::npos ||
                    firstLine.find("@nested") != std::string::npos);
        // Set to the start and not to the end, because a nested procedure's text lies inside the
        // outer one's. With "@proc A\n@nested B\nb\n" B is found at offset 8, well before A's text
        // ends.
        from = at;
    }
}

// Takes its list by value, so the caller's table stays as it is while the copy gets the "\n" that
// the parser puts at the end of each complaint.
std::vector<std::string> withLineEnds(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        line += '\n';
    }
    return lines;
}

// What one procedure must give. The values are compared whole, so an extra region, a missing line
// or a wrong line number each fail the case.
struct ExpectedProcedure {
    std::string name;
    // One entry for each tag that counts, in file order with repeats. Tags "@2 @5", "@2,5",
    // "@5,2,5" and "@2" on successive lines give 2, 5, 2, 5, 5, 2, 5, 2. A nested procedure's tags
    // are in its own list and not in the outer one's.
    std::vector<RegionNumber> regions;
    // The lines to display, under their numbers in the file. Here a line's regions are sorted and
    // without repeats, so "@5,2,5" gives 2, 5. Lines holding nothing but marks are missing, which
    // leaves gaps in the numbers.
    std::vector<ShownLine> shown;
};

struct ParseCase {
    // Also becomes the test's name, so it must be unique in the table and made of letters, digits
    // and underscores, as GoogleTest demands.
    std::string label;
    std::string input;
    std::vector<ExpectedProcedure> procedures; // in file order
    std::vector<std::string> complaints;       // without their "\n"
};

// GoogleTest prints the parameter of a failing case; the label is enough to find it in the table,
// and the input may hold NUL or other odd bytes.
void PrintTo(const ParseCase& parseCase, std::ostream* out) {
    *out << parseCase.label;
}

// This complaint is about the file as a whole and so has no line number. It is expected last,
// after the complaints about single lines, since the lack of a procedure is known only once the
// file has been read.
const std::string noProcedure =
    "f.c: the file annotates no procedure (no \"@proc NAME\"); there is nothing to enter";

std::vector<ParseCase> parseCases() {
    return {
        {"ProcedureMarkOnACodeLine",
         "def f(a):  # @proc F\n    return a  # @1\n# @endproc\n",
         {{"F", {1}, {{1, "def f(a):", {}}, {2, "    return a", {1}}}}},
         {}},
        {"CommentWithOtherTextKeepsIt",
         "@proc P\n// step one @1\nx = 1; /* @2 text */\nx = 2; /* */ @3\n@endproc\n",
         {{"P",
           {1, 2, 3},
           {{2, "// step one", {1}}, {3, "x = 1; /*  text */", {2}}, {4, "x = 2; /* */", {3}}}}},
         {}},
        {"EveryCommentEmptiedOnALineGoes",
         "@proc P\na; /* @1 */ /* @2 */\nb; (* @3 *) // @4\n@endproc\n",
         {{"P", {1, 2, 3, 4}, {{2, "a;", {1, 2}}, {3, "b;", {3, 4}}}}},
         {}},
        {"TagsOfHiddenLinesMoveToTheNextShownLine",
         "@proc P\n    // @3\n    while (x) {\n    // @4 @5\n\n    y();\n    // @6\n@endproc\n",
         {{"P", {3, 4, 5, 6}, {{3, "    while (x) {", {3}}, {5, "", {4, 5}}, {6, "    y();", {}}}}},
         {}},
        {"SeveralTagsOnALineAndOneRegionOnManyLines",
         "@proc P\na @2 @5\nb @2,5\nc @5,2,5\nd\ne @2\n@endproc\n",
         {{"P",
           {2, 5, 2, 5, 5, 2, 5, 2},
           {{2, "a", {2, 5}}, {3, "b", {2, 5}}, {4, "c", {2, 5}}, {5, "d", {}}, {6, "e", {2}}}}},
         {}},
        {"ZeroAndLeadingZerosAndTheLargestNumber",
         "@proc P\na @0\nb @007\nc @2147483647\n@endproc\n",
         {{"P", {0, 7, 2147483647}, {{2, "a", {0}}, {3, "b", {7}}, {4, "c", {2147483647}}}}},
         {}},
        {"WordsThatAreNotMarks",
         "@proc P\nuser@3com.example e@1 _@2 @procedure @endprocX @12abc @1. @Proc @x\n@endproc\n",
         {{"P",
           {},
           {{2, "user@3com.example e@1 _@2 @procedure @endprocX @12abc @1. @Proc @x", {}}}}},
         {"f.c:2: warning: \"@1.\" is not a region tag (write \"@1\")",
          "f.c:2: warning: \"@Proc\" is not a mark (write \"@proc\")"}},
        // Near misses only tell: what loads is what loads without them.
        {"NearMissesOfRegionTagsAreWarnedOfInsideAProcedure",
         "x @2. @ 3\n@proc P\na @2. b @3: d @ 6 e @\t7 f\n"
         "a@2. \"@ x\" @ @2.5\n@endproc\n@ 9\n",
         {{"P", {}, {{3, "a @2. b @3: d @ 6 e @\t7 f", {}}, {4, "a@2. \"@ x\" @ @2.5", {}}}}},
         {"f.c:3: warning: \"@2.\" is not a region tag (write \"@2\")",
          "f.c:3: warning: \"@3:\" is not a region tag (write \"@3\")",
          "f.c:3: warning: \"@ 6\" is not a region tag (write \"@6\")",
          "f.c:3: warning: \"@\\x097\" is not a region tag (write \"@7\")",
          "f.c:4: warning: \"@2.\" is not a region tag (write \"@2\")"}},
        {"MarkWordsInTheWrongCaseAreWarnedOfAnywhere",
         "// @Proc Swap\n// @PROC\n@proc P\nx @1 // @EndProc @endProc\n// @Caption 1 y\n"
         "@procs @Procedure @ENDPROCX\n@ENDPROC\n",
         {{"P",
           {1},
           {{4, "x  // @EndProc @endProc", {1}},
            {5, "// @Caption 1 y", {}},
            {6, "@procs @Procedure @ENDPROCX", {}},
            {7, "@ENDPROC", {}}}}},
         {"f.c:1: warning: \"@Proc\" is not a mark (write \"@proc\")",
          "f.c:2: warning: \"@PROC\" is not a mark (write \"@proc\")",
          "f.c:4: warning: \"@EndProc\" is not a mark (write \"@endproc\")",
          "f.c:4: warning: \"@endProc\" is not a mark (write \"@endproc\")",
          "f.c:5: warning: \"@Caption\" is not a mark (write \"@caption\")",
          "f.c:7: warning: \"@ENDPROC\" is not a mark (write \"@endproc\")"}},
        // Captions are taken out of the shown text, comment and all, and tag nothing.
        {"CaptionsAreTakenOutAndTagNothing",
         "@proc P\n// @caption 1 the pivot\nx = 1; // @1 @caption 2 swap a[i] @3\n"
         "y; /* @caption 2 and a[j] */ z; // @2\n{ @caption 3 }\n@endproc\n",
         {{"P", {1, 2}, {{3, "x = 1;", {1}}, {4, "y;  z;", {2}}}}},
         {}},
        {"CaptionMarksOutsideAProcedureOrWithoutANumberAreComplainedOf",
         "// @caption 1 early\n@proc P\nx @1 // @caption\n// @caption one two\n"
         "// @caption 99999999999 big\n@endproc\n/* @caption 2 late */\n",
         {{"P", {1}, {{3, "x", {1}}}}},
         {"f.c:1: caption for region 1 outside any procedure; ignored",
          "f.c:3: @caption without a region number; ignored",
          "f.c:4: @caption without a region number; ignored",
          "f.c:5: region number 99999999999 is above 2147483647; ignored",
          "f.c:7: caption for region 2 outside any procedure; ignored"}},
        // Lines left out: one line in their place says how many, and line numbers jump past.
        {"HideLeavesOutItsLinesMarksIncludedAndShowsOneLineForThem",
         "def f(a):  # @proc F\n    # @hide\n    \"\"\"Doc.\n\n    More.\"\"\"\n    # @endhide\n"
         "    return a  # @1\n    x = 1  # @hide\n    y = 2  # @endhide\n    z  # @2\n",
         {{"F",
           {1, 2},
           {{1, "def f(a):", {}},
            {2, "\u22EF 5 lines", {}, 5},
            {7, "    return a", {1}},
            {8, "\u22EF 2 lines", {}, 2},
            {10, "    z", {2}}}}},
         {}},
        {"HideAndEndhideOnOneLineLeaveOutThatLine",
         "@proc P\na @1\nb // @hide @endhide\nc @2\n@endproc\n",
         {{"P", {1, 2}, {{2, "a", {1}}, {3, "\u22EF 1 line", {}, 1}, {4, "c", {2}}}}},
         {}},
        {"AHideAfterAnEndhideOnItsLineGoesOnLeavingOut",
         "@proc P\na @1\n// @hide\nb\n// @endhide @hide\nc\n// @endhide\nd @2\n@endproc\n",
         {{"P", {1, 2}, {{2, "a", {1}}, {3, "\u22EF 5 lines", {}, 5}, {8, "d", {2}}}}},
         {}},
        // A tag inside lines left out counts for nothing: not for its line, not for a later one.
        {"TagsInsideLinesLeftOutAreComplainedOfAndGiveNothingToALaterLine",
         "@proc P\na @1\nb @5 @hide\nc @2,3\n// @4\n// @endhide @6\nd\n@endproc\n",
         {{"P", {1}, {{2, "a", {1}}, {3, "\u22EF 4 lines", {}, 4}, {7, "d", {}}}}},
         {"f.c:3: region tag @5 inside lines left out by @hide; ignored",
          "f.c:4: region tag @2,3 inside lines left out by @hide; ignored",
          "f.c:5: region tag @4 inside lines left out by @hide; ignored",
          "f.c:6: region tag @6 inside lines left out by @hide; ignored"}},
        {"TheTagOfAHiddenLineAboveLinesLeftOutPassesOverThem",
         "@proc P\n// @1\n// @hide\nx\n// @endhide\n// @hide\ny\n// @endhide\nz\n@endproc\n",
         {{"P", {1}, {{3, "\u22EF 3 lines", {}, 3}, {6, "\u22EF 3 lines", {}, 3}, {9, "z", {1}}}}},
         {}},
        {"AnEndprocEndsAnOpenHideWithAWarning",
         "@proc P\na @1\n// @hide\nb\n@endproc\n@proc Q\nc @1\n@endproc\n",
         {{"P", {1}, {{2, "a", {1}}, {3, "\u22EF 3 lines", {}, 3}}}, {"Q", {1}, {{7, "c", {1}}}}},
         {"f.c:5: warning: @endproc ends the lines left out by the @hide of line 3"}},
        {"AProcOrTheEndOfTheFileEndsAnOpenHideWithTheProcedure",
         "@proc P\na @1\n// @hide\nb\n@proc Q\nc @1\n// @hide\nd\n",
         {{"P", {1}, {{2, "a", {1}}, {3, "\u22EF 2 lines", {}, 2}}},
          {"Q", {1}, {{6, "c", {1}}, {7, "\u22EF 2 lines", {}, 2}}}},
         {"f.c:3: warning: @hide without @endhide leaves out the rest of procedure P (lines 3 to "
          "4)",
          "f.c:7: warning: @hide without @endhide leaves out the rest of procedure Q (lines 7 to "
          "8)"}},
        {"HideMarksOutOfPlaceAreComplainedOf",
         "// @hide\n@proc P\n// @endhide\na @1\n// @hide\n// @hide\nb\n// @endhide\n@endproc\n"
         "// @endhide\n",
         {{"P", {1}, {{4, "a", {1}}, {5, "\u22EF 4 lines", {}, 4}}}},
         {"f.c:1: @hide outside any procedure; ignored",
          "f.c:3: @endhide with no open @hide; ignored",
          "f.c:6: @hide inside lines already left out by the @hide of line 5; ignored",
          "f.c:10: @endhide with no open @hide; ignored"}},
        // Nested procedures: the outer shows every line, the inner only its own; each level
        // keeps its own tags.
        {"NestedTwiceWithTagsAtEachLevel",
         "def sort(a):  # @proc Sort\n    def merge(l, r):  # @nested Merge\n"
         "        def pick():  # @nested Pick\n            return 0  # @1\n        # @endproc\n"
         "        out = []  # @1\n        # @endproc\n    return a  # @1 @2\n# @endproc\n",
         {{"Sort",
           {1, 2},
           {{1, "def sort(a):", {}},
            {2, "    def merge(l, r):", {}},
            {3, "        def pick():", {}},
            {4, "            return 0", {}},
            {6, "        out = []", {}},
            {8, "    return a", {1, 2}}}},
          {"Merge",
           {1},
           {{2, "    def merge(l, r):", {}},
            {3, "        def pick():", {}},
            {4, "            return 0", {}},
            {6, "        out = []", {1}}}},
          {"Pick", {1}, {{3, "        def pick():", {}}, {4, "            return 0", {1}}}}},
         {}},
        {"AnEndprocTooManyIsComplainedOf",
         "@proc A\n@nested B\nx @1\n@endproc\n@endproc\n@endproc\n",
         {{"A", {}, {{3, "x", {}}}}, {"B", {1}, {{3, "x", {1}}}}},
         {"f.c:6: @endproc with no open procedure; ignored"}},
        {"APlainProcAfterANestedOneClosesEveryOpenProcedure",
         "@proc A\nx @1\n@nested B\ny @1\n@proc C\nz @1\n@endproc\n",
         {{"A", {1}, {{2, "x", {1}}, {4, "y", {}}}},
          {"B", {1}, {{4, "y", {1}}}},
          {"C", {1}, {{6, "z", {1}}}}},
         {}},
        {"ALineThatEndsANestedProcedureAndOpensTheNextBelongsToTheNext",
         "@proc A\n@nested B\nx @1\n@endproc @nested C\ny @1\n@endproc\nz @1\n@endproc\n",
         {{"A", {1}, {{3, "x", {}}, {5, "y", {}}, {7, "z", {1}}}},
          {"B", {1}, {{3, "x", {1}}}},
          {"C", {1}, {{5, "y", {1}}}}},
         {}},
        {"LinesLeftOutBelongToTheInnermostProcedure",
         "@proc A\na @1\n// @hide\n@nested B\nb @1\n// @hide\nc\n// @endhide\n@endproc\n"
         "// @endhide\nd @2\n@endproc\n",
         {{"A", {1, 2}, {{2, "a", {1}}, {3, "\u22EF 8 lines", {}, 8}, {11, "d", {2}}}},
          {"B", {1}, {{5, "b", {1}}, {6, "\u22EF 3 lines", {}, 3}}}},
         {}},
        {"NestedMarksOutOfPlaceAreComplainedOf",
         "@nested X\n@proc A\n@nested\n@nested A\ny @1\n@nested E\n@endproc\n@endproc\n"
         "@nested D\nz @2\n@endproc\n@endproc\nw @3\n@endproc\n",
         {{"A", {}, {{5, "y", {}}, {10, "z", {}}}}, {"D", {2}, {{10, "z", {2}}}}},
         {"f.c:1: @nested X outside any procedure; ignored",
          "f.c:3: @nested without a procedure name; ignored",
          "f.c:4: procedure A annotated a second time (first at line 2); this one and its lines "
          "ignored",
          "f.c:13: region tag @3 outside any procedure; ignored",
          "f.c:14: @endproc with no open procedure; ignored"}},
        // Notes are read as captions are, and like them are taken out of the shown lines.
        {"NotesAreTakenOutAndTagNothing",
         "@proc P\n// @note 1 range() stops\n// @note 1 before hi\nx = 1; // @1 @note 2 swap\n"
         "// @note\n@endproc\n# @note 3 late\n",
         {{"P", {1}, {{4, "x = 1;", {1}}}}},
         {"f.c:5: @note without a region number; ignored",
          "f.c:7: note for region 3 outside any procedure; ignored"}},
        {"TheNewMarkWordsInTheWrongCaseAreWarnedOf",
         "@proc P\nx @1 // @Hide @endHide @ENDHIDE\n// @Nested Q @Note 1 y @NOTE\n@endproc\n",
         {{"P",
           {1},
           {{2, "x  // @Hide @endHide @ENDHIDE", {1}}, {3, "// @Nested Q @Note 1 y @NOTE", {}}}}},
         {"f.c:2: warning: \"@Hide\" is not a mark (write \"@hide\")",
          "f.c:2: warning: \"@endHide\" is not a mark (write \"@endhide\")",
          "f.c:2: warning: \"@ENDHIDE\" is not a mark (write \"@endhide\")",
          "f.c:3: warning: \"@Nested\" is not a mark (write \"@nested\")",
          "f.c:3: warning: \"@Note\" is not a mark (write \"@note\")",
          "f.c:3: warning: \"@NOTE\" is not a mark (write \"@note\")"}},
        {"DoubleAtSignLeavesTheFirst",
         "@proc P\nx @@1\n@endproc\n",
         {{"P", {1}, {{2, "x @", {1}}}}},
         {}},
        {"MarksEndAtGluedClosers",
         "@proc P\nx /*@1*/\ny /* @2*/\nz {@3} <!--@4-->\n/*@endproc*/\n",
         {{"P", {1, 2, 3, 4}, {{2, "x", {1}}, {3, "y", {2}}, {4, "z", {3, 4}}}}},
         {}},
        {"CommasGluedToATagBelongToIt",
         "@proc P\na @2,\nb @3,,4\nc @5,6x\n@endproc\n",
         {{"P", {2, 3, 4, 5}, {{2, "a", {2}}, {3, "b", {3, 4}}, {4, "c 6x", {5}}}}},
         {}},
        {"CodeThatLooksLikeACommentOpenerStays",
         "@proc P\ni-- @1\nx = 1; @2\nhttp://host/ @3\n(a)#@4\nx = 1;// @5\n@endproc\n",
         {{"P",
           {1, 2, 3, 4, 5},
           {{2, "i--", {1}},
            {3, "x = 1;", {2}},
            {4, "http://host/", {3}},
            {5, "(a)#", {4}},
            {6, "x = 1;", {5}}}}},
         {}},
        {"RunsOfLineCommentOpeners",
         "@proc P\n(f) ;; @1\n/// @2\n## @3\n%% @4\n--- @5\n@endproc\n",
         {{"P", {1, 2, 3, 4, 5}, {{2, "(f)", {1}}}}},
         {}},
        {"BlockCommentOverTwoLinesKeepsItsOpener",
         "@proc P\nx /* @1\n   more */\n@endproc\n",
         {{"P", {1}, {{2, "x /*", {1}}, {3, "   more */", {}}}}},
         {}},
        {"TabsAreBlanksAndKeptInText",
         "@proc\tP\n\tx = 1;\t// @1\t\n@endproc",
         {{"P", {1}, {{2, "\tx = 1;", {1}}}}},
         {}},
        {"LinesWithoutMarksKeepTheirTrailingBlanks",
         "@proc P\nx = 1;   \n   \n\n@endproc\n",
         {{"P", {}, {{2, "x = 1;   ", {}}, {3, "   ", {}}, {4, "", {}}}}},
         {}},
        {"ANewProcedureClosesTheOpenOne",
         "@proc A\na @1\n@proc B\nb @2\n",
         {{"A", {1}, {{2, "a", {1}}}}, {"B", {2}, {{4, "b", {2}}}}},
         {}},
        {"ALineEndingOneProcedureAndOpeningTheNextBelongsToTheNext",
         "@proc A\na @1\nx(); // @endproc @proc B\nb @2\n",
         {{"A", {1}, {{2, "a", {1}}}}, {"B", {2}, {{3, "x();", {}}, {4, "b", {2}}}}},
         {}},
        {"TwoProceduresOpenedOnOneLine",
         "@proc A @proc B\nb @1\n",
         {{"A", {}, {}}, {"B", {1}, {{2, "b", {1}}}}},
         {}},
        {"NamesKeepTheirCaseAndBytes",
         "@proc Swap\n@proc swap\n/* @proc Caf\xC3\xA9 */\n@proc \xFF\xFE\n@proc a\x01"
         "b\n",
         {{"Swap", {}, {}},
          {"swap", {}, {}},
          {"Caf\xC3\xA9", {}, {}},
          {"\xFF\xFE", {}, {}},
          {"a\x01"
           "b",
           {},
           {}}},
         {}},
        {"ANameIsTheRunOfNonBlankBytes", "@proc a(b)*/c\n@endproc\n", {{"a(b)*/c", {}, {}}}, {}},
        {"AtSignAtTheEndOfTheFile", "@proc P\nx @", {{"P", {}, {{2, "x @", {}}}}}, {}},
        {"NoFinalNewline", "@proc P\nlast line @1", {{"P", {1}, {{2, "last line", {1}}}}}, {}},
        {"NoFinalNewlineWithoutMarks", "@proc P\nabc", {{"P", {}, {{2, "abc", {}}}}}, {}},
        {"CarriageReturnLineFeedFile",
         "@proc P\r\na @1\r\n\r\nb @2\r\n@endproc\r\nx @3\r\n",
         {{"P", {1, 2}, {{2, "a", {1}}, {3, "", {}}, {4, "b", {2}}}}},
         {"f.c:6: region tag @3 outside any procedure; ignored"}},
        {"CarriageReturnFile",
         "@proc P\ra @1\r\rb @2\r@endproc\rx @3\r",
         {{"P", {1, 2}, {{2, "a", {1}}, {3, "", {}}, {4, "b", {2}}}}},
         {"f.c:6: region tag @3 outside any procedure; ignored"}},
        {"MixedLineEnds",
         "@proc P\ra @1\r\nb @2\nc @3\r\r\nd @4",
         {{"P",
           {1, 2, 3, 4},
           {{2, "a", {1}}, {3, "b", {2}}, {4, "c", {3}}, {5, "", {}}, {6, "d", {4}}}}},
         {}},
        {"NulBytesAreSaidOnceAndKept",
         "@proc P\na\0b @1\n\0\n"s,
         {{"P", {1}, {{2, "a\0b"s, {1}}, {3, "\0"s, {}}}}},
         {"f.c:2: the file holds NUL bytes (the first is here); they are shown as they are"}},
        {"NulAfterTheLastMark",
         "x\n\0"s,
         {},
         {"f.c:2: the file holds NUL bytes (the first is here); they are shown as they are",
          noProcedure}},
        {"ProcedureWithoutANameAtTheEndOfTheFile",
         "@proc P\nx @1\n@proc",
         {{"P", {1}, {{2, "x", {1}}}}},
         {"f.c:3: @proc without a procedure name; ignored"}},
        {"ProcedureWithoutANameNeitherOpensNorCloses",
         "@proc P\na @1\n/* @proc */\nb @2\n@proc \t\n{@proc}\n@endproc\n",
         {{"P", {1, 2}, {{2, "a", {1}}, {4, "b", {2}}}}},
         {"f.c:3: @proc without a procedure name; ignored",
          "f.c:5: @proc without a procedure name; ignored",
          "f.c:6: @proc without a procedure name; ignored"}},
        {"RegionNumbersAboveTheLargestAreIgnored",
         "@proc P\nx @99999999999999999999 @2147483648,3\n@endproc\n",
         {{"P", {3}, {{2, "x", {3}}}}},
         {"f.c:2: region number 99999999999999999999 is above 2147483647; ignored",
          "f.c:2: region number 2147483648 is above 2147483647; ignored"}},
        {"TagsOutsideAnyProcedure",
         "x @3\n@1,2 @proc P\n@endproc @4\n",
         {{"P", {}, {}}},
         {"f.c:1: region tag @3 outside any procedure; ignored",
          "f.c:2: region tag @1,2 outside any procedure; ignored",
          "f.c:3: region tag @4 outside any procedure; ignored"}},
        {"EndWithNoOpenProcedure",
         "@endproc\n@proc P\n@endproc\n@endproc\n",
         {{"P", {}, {}}},
         {"f.c:1: @endproc with no open procedure; ignored",
          "f.c:4: @endproc with no open procedure; ignored"}},
        {"SecondAnnotationOfANameIsIgnoredWithItsLines",
         "@proc A\na1 @1\n@endproc\n@proc B\nb1 @2\n@proc A\ndup @3\n@endproc\n@proc C\nc1 @4\n",
         {{"A", {1}, {{2, "a1", {1}}}},
          {"B", {2}, {{5, "b1", {2}}}},
          {"C", {4}, {{10, "c1", {4}}}}},
         {"f.c:6: procedure A annotated a second time (first at line 1); this one and its lines "
          "ignored"}},
        {"ComplaintsShowOddBytesSafely",
         "@proc \xFF\n@proc \xFF\n@proc a\x01"
         "b\n@proc a\x01"
         "b\n",
         {{"\xFF", {}, {}},
          {"a\x01"
           "b",
           {},
           {}}},
         {"f.c:2: procedure \xFF annotated a second time (first at line 1); this one and its "
          "lines "
          "ignored",
          "f.c:4: procedure a\\x01b annotated a second time (first at line 3); this one and its "
          "lines ignored"}},
        {"ASecondProcOnItsLineLeavesTheFirstNoLinesButItsName",
         "@proc A @proc B\nb @1\n@proc C @proc C\nc\n",
         {{"A", {}, {}}, {"B", {1}, {{2, "b", {1}}}}, {"C", {}, {}}},
         {"f.c:3: procedure C annotated a second time (first at line 3); this one and its lines "
          "ignored"}},
        {"FileWithoutProcedures", "int x; // @endprocedure\n", {}, {noProcedure}},
        {"EmptyFile", "", {}, {noProcedure}},
    };
}

// Keeps no state of its own; each case of the table is parsed afresh in the test body.
class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Runs one row of the table through a whole parse and checks each result a caller can ask for, the
// complaints last. The checks are expectations and not assertions, so one wrong answer does not
// hide the others.
TEST_P(ParseTest, FindsProceduresRegionsShownLinesAndComplaints) {
    const ParseCase& parseCase = GetParam();
    const Parsed parsed = parseCollecting(parseCase.input);

    // The names are gathered and compared as one list because the loop after it asks only about
    // expected procedures. Without this a procedure found too many, or in the wrong order, would
    // go unnoticed.
    std::vector<std::string> names;
    for (const ExpectedProcedure& procedure : parseCase.procedures) {
        names.push_back(procedure.name);
    }
    EXPECT_EQ(parsed.source.procedureNames(), names);
    for (const ExpectedProcedure& procedure : parseCase.procedures) {
        // Adds the procedure's name to each failure inside the loop body; otherwise the messages
        // for an outer and a nested procedure would look alike.
        SCOPED_TRACE("procedure " + procedure.name);
        EXPECT_TRUE(parsed.source.hasProcedure(procedure.name));
        EXPECT_EQ(parsed.source.regionsOf(procedure.name), procedure.regions);
        EXPECT_EQ(parsed.source.shownLines(procedure.name), procedure.shown);
    }
    // Compares text, number and order at once, so a complaint written twice or out of line order
    // fails as well.
    EXPECT_EQ(parsed.complaints, withLineEnds(parseCase.complaints));
    // Warnings are told by their text, ": warning: " after the line number. They are written among
    // the complaints but do not raise the source's count, so they have to be taken off before
    // comparing.
    const auto warnings = std::count_if(
        parseCase.complaints.begin(), parseCase.complaints.end(),
        [](const std::string& line) { return line.find(": warning: ") != std::string::npos; });
    // The count of warnings is at most the size of the list, so the subtraction cannot wrap below
    // zero. A case with six lines, all warnings, expects 0; the empty file, with its one
    // complaint, expects 1. This holds while a case stays within the hundred lines that are
    // written out.
    EXPECT_EQ(parsed.source.complaintCount(), parseCase.complaints.size() - warnings);
    // Checks the stored bytes against the input itself, so the table needs no column for them.
    expectKeptAsInTheFile(parsed.source, parseCase.input);
}

INSTANTIATE_TEST_SUITE_P(Marks, ParseTest, ::testing::ValuesIn(parseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // Names the test after its label, so that a single row can be run
                             // with a filter instead of by its index.
                             return info.param.label;
                         });

// Lookup takes the exact name or nothing. The tries differ from "Swap" by case, by a missing or
// added last letter and by a trailing blank. An unknown name must give empty results, so callers
// may ask without checking hasProcedure first.
TEST(ParseLookup, ANameTheFileLacksHasNothing) {
    const Parsed parsed = parseCollecting("@proc Swap\nx @1\n");
    for (const char* name : {"swap", "Swa", "Swap ", "Swapx", ""}) {
        EXPECT_FALSE(parsed.source.hasProcedure(name)) << name;
        EXPECT_THAT(parsed.source.regionsOf(name), IsEmpty()) << name;
        EXPECT_THAT(parsed.source.shownLines(name), IsEmpty()) << name;
    }
}

TEST(ParseLookup, CaptionsJoinPerRegionInFileOrderAndEndAtTheirCommentsCloser) {
    // The comments on the second, fourth and fifth lines end before the code does, which tests
    // that a caption stops at its own closer. The second "@proc P" at the end is a repeated
    // annotation, so its caption must not be joined to the first one's.
    const Parsed parsed = parseCollecting(
        "@proc P\n"
        "/* @caption 1 the pivot */ x @1\n"
        "# @caption 2   swap a[i] @3   \n"
        "(* @caption 1 is the last element *) more\n"
        "<!-- @caption 4 a <b> tag --> after\n"
        "{- @caption 5 in Haskell -} --[==[ @caption 6 in Lua ]] still ]==] --[[ @caption 7 x ]]\n"
        "// @caption 8 odd \x1b[1m bytes \xE2\x80\xAE here\n"
        "@proc Q\n"
        "// @caption 1 another procedure\n"
        "@proc P\n"
        "// @caption 1 a second annotation of P is ignored\n");
    const AnnotatedSource& source = parsed.source;
    EXPECT_EQ(source.captionOf("P", 1), "the pivot is the last element");
    // In a comment that runs to the end of the line the caption does so too, with the blanks at
    // both ends cut. The "@3" in it is caption text, which is why region 3 has no caption and no
    // tag.
    EXPECT_EQ(source.captionOf("P", 2), "swap a[i] @3");
    EXPECT_EQ(source.captionOf("P", 3), "");
    // The ">" of "<b>" does not end the caption, since a comment opened by "<!--" ends at "-->".
    EXPECT_EQ(source.captionOf("P", 4), "a <b> tag");
    EXPECT_EQ(source.captionOf("P", 5), "in Haskell");
    // A Lua comment opened with two equals signs closes only at "]==]", so the "]]" on the way is
    // part of the text.
    EXPECT_EQ(source.captionOf("P", 6), "in Lua ]] still");
    EXPECT_EQ(source.captionOf("P", 7), "x");
    EXPECT_EQ(source.captionOf("P", 8), "odd \\x1b[1m bytes \\u{202E} here");
    EXPECT_EQ(source.captionOf("Q", 1), "another procedure");
    EXPECT_EQ(source.captionOf("R", 1), "");
    // Captions tag nothing: only the "@1" does.
    EXPECT_EQ(source.regionsOf("P"), std::vector<RegionNumber>{1});
    EXPECT_THAT(source.shownLines("P"),
                ElementsAre(ShownLine{2, " x", {1}}, ShownLine{4, " more", {}},
                            ShownLine{5, " after", {}}));
}

// Notes are kept per procedure and region as captions are, each with the line of its first mark,
// and show nowhere in the lines; a nested procedure's are its own.
TEST(ParseLookup, NotesAreKeptLikeCaptionsAndStayOutOfTheShownLines) {
    const Parsed parsed = parseCollecting("def sort(a):  # @proc Sort\n"
                                          "    # @note 1 range() stops\n"
                                          "    # @note 1 before hi\n"
                                          "    lo = 0  # @1 @caption 1 Start low\n"
                                          "    def merge():  # @nested Merge @note 1 inner note\n"
                                          "        pass  # @1\n"
                                          "    # @endproc\n"
                                          "    return a  # @2 @note 2 \x1b[1m done\n");
    const AnnotatedSource& source = parsed.source;
    EXPECT_EQ(source.noteOf("Sort", 1), "range() stops before hi");
    EXPECT_EQ(source.noteOf("Sort", 2), "\\x1b[1m done");
    EXPECT_EQ(source.noteOf("Sort", 3), "");
    // The note follows "@nested Merge" on the same line, so Merge is already open and gets it. The
    // outer Sort keeps its own note for the same region number.
    EXPECT_EQ(source.noteOf("Merge", 1), "inner note");
    EXPECT_EQ(source.captionOf("Sort", 1), "Start low");
    EXPECT_EQ(source.captionOf("Merge", 1), "");
    // Three marks in Sort make two entries, because those for region 1 are joined. Both sizes are
    // asserted before the entries are read by index, as an index past the end would be undefined
    // behaviour.
    ASSERT_EQ(source.notesOf("Sort").size(), 2u);
    EXPECT_EQ(source.notesOf("Sort")[0].line, 2u);
    EXPECT_EQ(source.notesOf("Sort")[1].line, 8u);
    ASSERT_EQ(source.captionsOf("Sort").size(), 1u);
    EXPECT_EQ(source.captionsOf("Sort")[0].line, 4u);
    EXPECT_TRUE(source.notesOf("Nothing").empty());
    // No code line of the input contains "note" or "range", so either word in a shown line means
    // that a mark or its text was left behind. Merge is searched as well as Sort.
    for (const std::string& name : source.procedureNames()) {
        for (const ShownLine& line : source.shownLines(name)) {
            EXPECT_EQ(line.text.find("note"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("range"), std::string::npos) << line.text;
        }
    }
    EXPECT_THAT(parsed.complaints, IsEmpty());
}

TEST(ParseLookup, ANestedProceduresBytesAreTheLinesInsideItsOuterOnes) {
    // Holds a line before any procedure, a procedure nested in another, and a last one that is not
    // closed, so that each way for the kept text to begin and end occurs once.
    const std::string file = "x\n@proc A\na\n@nested B\nb\n@endproc\nc\n@endproc\n@proc C\nd\n";
    const AnnotatedSource source = parseCollecting(file).source;
    // The outer text holds the nested one whole, marks included, and ends with its own "@endproc"
    // line. The "x" before it belongs to no procedure.
    EXPECT_EQ(source.procedureText("A"), "@proc A\na\n@nested B\nb\n@endproc\nc\n@endproc\n");
    EXPECT_EQ(source.procedureText("B"), "@nested B\nb\n@endproc\n");
    // Without an "@endproc" the procedure runs to the end of the file.
    EXPECT_EQ(source.procedureText("C"), "@proc C\nd\n");
    EXPECT_THAT(source.leftOutLinesOf("A"), IsEmpty());
    const AnnotatedSource hiding = parseCollecting("@proc A\n@hide\nx\n@endhide\n").source;
    EXPECT_THAT(hiding.leftOutLinesOf("A"), ElementsAre(LeftOutLines{2, 4}));
}

TEST(ParseLookup, CopiesAndMovesKeepTheirIndex) {
    // Declared outside the inner block so that it outlives the object it is copied from. An index
    // that pointed into the original's memory would then be dangling when it is read below.
    AnnotatedSource copy;
    {
        // Zeta comes before Alpha, so file order and alphabetical order differ. An index that
        // sorts names for lookup must still give them back in file order.
        AnnotatedSource original = parseCollecting("@proc Zeta\nz @2\n@proc Alpha\na @1\n").source;
        copy = original;
        // Done after the copy, so that the copy must also survive its source being emptied. The
        // moved-from object is not read again.
        AnnotatedSource moved = std::move(original);
        EXPECT_EQ(moved.regionsOf("Alpha"), std::vector<RegionNumber>{1});
    }
    // By now the original and the moved object are both destroyed, and the copy has to answer from
    // what it owns itself.
    EXPECT_EQ(copy.procedureNames(), (std::vector<std::string>{"Zeta", "Alpha"}));
    EXPECT_EQ(copy.regionsOf("Zeta"), std::vector<RegionNumber>{2});
    EXPECT_THAT(copy.shownLines("Alpha"), ElementsAre(ShownLine{4, "a", {1}}));
}

// Each comment style holding each mark: on its own line (hidden), spaced and glued.
// A mark glued to "-}", "--%>" or "]]" is no mark ("@1-}"), so those styles are tried spaced.
enum class Gaps { SpacedAndGlued, SpacedOnly };

// One way of writing a comment around a mark. The test builds its whole input from the opener, the
// closer and the gaps, so supporting another style needs just one more entry in the list.
struct CommentStyle {
    std::string label;
    std::string opener;
    std::string closer; // empty for a comment that runs to the end of the line
    // The default lets an entry leave this out; styles whose closer is read as part of a glued
    // mark have to say SpacedOnly.
    Gaps gaps = Gaps::SpacedAndGlued;
};

class CommentStyleTest : public ::testing::TestWithParam<CommentStyle> {};

// Builds the same six lines in every style and expects the same result each time: marks and the
// comments they leave empty vanish, together with the blanks before them.
TEST_P(CommentStyleTest, MarksAndTheirEmptiedCommentsAreTakenOut) {
    const CommentStyle& style = GetParam();
    for (const std::string gap : {" ", ""}) {
        // Both gaps are tried in one test, so a style that cannot be glued skips the second round
        // and still has its spaced one checked.
        if (gap.empty() && style.gaps == Gaps::SpacedOnly) {
            continue;
        }
        SCOPED_TRACE(gap.empty() ? "glued" : "spaced");
        const auto comment = [&](const std::string& mark) {
            // The gap before the closer is added only if there is a closer, so a comment that runs
            // to the end of the line gets no trailing blank.
            const std::string closing = style.closer.empty() ? "" : gap + style.closer;
            return style.opener + gap + mark + closing;
        };
        const std::string file = comment("@proc Step") + "\n" + "x = 1; " + comment("@1") + "\n" +
                                 "y = 2;   " + comment("@2 @3") + "\n" + comment("@4") + "\n" +
                                 "z = 3;\n" + comment("@endproc") + "\n";
        const Parsed parsed = parseCollecting(file);
        EXPECT_THAT(parsed.complaints, IsEmpty());
        EXPECT_EQ(parsed.source.procedureNames(), std::vector<std::string>{"Step"});
        EXPECT_THAT(parsed.source.shownLines("Step"),
                    ElementsAre(ShownLine{2, "x = 1;", {1}}, ShownLine{3, "y = 2;", {2, 3}},
                                ShownLine{5, "z = 3;", {4}}))
            << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CommentStyleTest,
    ::testing::Values(CommentStyle{"SlashSlash", "//", ""}, CommentStyle{"SlashStar", "/*", "*/"},
                      CommentStyle{"Hash", "#", ""}, CommentStyle{"DashDash", "--", ""},
                      CommentStyle{"Semicolon", ";", ""}, CommentStyle{"Percent", "%", ""},
                      CommentStyle{"ParenStar", "(*", "*)"}, CommentStyle{"Brace", "{", "}"},
                      CommentStyle{"Markup", "<!--", "-->"}, CommentStyle{"PlainText", "", ""},
                      CommentStyle{"DocumentationStar", "/**", "*/"},
                      CommentStyle{"DocumentationBang", "/*!", "*/"},
                      CommentStyle{"DocumentationLine", "///", ""},
                      CommentStyle{"DocumentationLineBang", "//!", ""},
                      CommentStyle{"HaskellBlock", "{-", "-}", Gaps::SpacedOnly},
                      CommentStyle{"LuaLong", "--[[", "]]", Gaps::SpacedOnly},
                      CommentStyle{"LuaLongWithLevel", "--[==[", "]==]", Gaps::SpacedOnly},
                      CommentStyle{"ServerPage", "<%--", "--%>", Gaps::SpacedOnly}),
    [](const ::testing::TestParamInfo<CommentStyle>& info) { return info.param.label; });

// A fixture file and the golden text of its complaints and procedures.
std::string readFixture(const std::string& name) {
    // The directory comes from a macro that the build has to define as a string, so the tests do
    // not depend on the directory they are started from.
    const std::string path = std::string(PALIMBO_FIXTURES) + "/annotations/" + name;
    // Binary mode keeps "\r\n" as two bytes on platforms that would otherwise translate it, and
    // line ends are part of what the parser is tested on.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // ADD_FAILURE records the failure and goes on; an ASSERT cannot be used in a function that
        // returns a value. The test is already marked as failed when the empty text is returned.
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::ostringstream contents;
    // Copies the whole file at once. For an empty file this inserts nothing and sets the stream's
    // fail bit, but str() still gives the empty text.
    contents << file.rdbuf();
    return contents.str();
}

// Writes a parse as plain text that can be kept in a file and compared byte for byte. Changing
// anything in this format means changing every golden file with it.
std::string render(const Parsed& parsed) {
    std::ostringstream out;
    for (const std::string& complaint : parsed.complaints) {
        // Complaints bring their own "\n", so adding one here would put blank lines into the text.
        out << "complaint: " << complaint;
    }
    for (const std::string& name : parsed.source.procedureNames()) {
        out << "procedure " << name << ": regions";
        for (RegionNumber region : parsed.source.regionsOf(name)) {
            out << ' ' << region;
        }
        out << '\n';
        for (const ShownLine& line : parsed.source.shownLines(name)) {
            out << line.lineNumber << " [";
            // A comma goes before each region but the first, so regions 2 and 5 print as "[2,5]"
            // and an untagged line as "[]".
            for (std::size_t index = 0; index < line.regions.size(); ++index) {
                out << (index == 0 ? "" : ",") << line.regions[index];
            }
            // The bar marks where the text starts, so leading blanks can be seen. A shown line
            // reads, for example, "2 [1] |    return a".
            out << "] |" << line.text << '\n';
        }
    }
    return out.str();
}

class GoldenFileTest : public ::testing::TestWithParam<std::string> {};

// Compares whole texts, so lines, regions, complaints and their order are all fixed by the golden
// file, down to its last newline.
TEST_P(GoldenFileTest, ParsesAsTheGoldenFileSays) {
    const std::string& name = GetParam();
    // The fixture's own name is given to the parser, so complaints in "malformed.c.golden" have to
    // begin with "malformed.c:" and not with the usual "f.c:".
    EXPECT_EQ(render(parseCollecting(readFixture(name), Scanning::Automatic, name)),
              readFixture(name + ".golden"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenFileTest,
                         ::testing::Values("partition.c", "partition.py", "styles.pas", "page.html",
                                           "malformed.c"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may not contain a dot, so "partition.c" becomes
                             // "partition_c" and "partition.py" becomes "partition_py". The labels
                             // must stay distinct after this change.
                             std::string label = info.param;
                             for (char& byte : label) {
                                 byte = byte == '.' ? '_' : byte;
                             }
                             return label;
                         });

// Long lines: the shown text is cut, the file's bytes are not.
struct LongLineCase {
    std::string label;
    std::string line;     // the procedure's only line, without its line end
    std::string expected; // its shown text
};

// Printing just the label keeps lines of some ten thousand bytes out of the test output.
void PrintTo(const LongLineCase& longLine, std::ostream* out) {
    *out << longLine.label;
}

// One character of three bytes in UTF-8, used to place a character across the limit or just before
// it.
const std::string euro = "\xE2\x82\xAC";
// A std::string, so that the cases below can append it to the expected text with "+".
const std::string cutMark(shownLineCutMark);

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, IsCutAtACharacterBoundaryWithAMark) {
    const LongLineCase& longLine = GetParam();
    // There is no "@endproc", so the procedure's text is the entire file, which makes the last
    // check a plain comparison with it.
    const std::string file = "@proc Long\n" + longLine.line + "\n";
    const Parsed parsed = parseCollecting(file);
    const std::vector<ShownLine> shown = parsed.source.shownLines("Long");
    // An assertion, because the checks after it read the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, longLine.expected);
    // The tag stands after the text, in most cases beyond the limit, and must still be found:
    // cutting changes what is shown and not what is parsed.
    EXPECT_EQ(shown[0].regions, std::vector<RegionNumber>{7});
    EXPECT_EQ(parsed.source.procedureText("Long"), file);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"AtTheLimit", std::string(10000, 'a') + " // @7", std::string(10000, 'a')},
        LongLineCase{"OneOver", std::string(10001, 'a') + " // @7",
                     std::string(10000, 'a') + cutMark},
        LongLineCase{"MarkRemovalBringsItUnder", std::string(9995, 'a') + " /* @7 */",
                     std::string(9995, 'a')},
        LongLineCase{"CharacterAcrossTheLimit", std::string(9999, 'a') + euro + "b // @7",
                     std::string(9999, 'a') + cutMark},
        LongLineCase{"CharacterEndingAtTheLimit", std::string(9997, 'a') + euro + "b // @7",
                     std::string(9997, 'a') + euro + cutMark},
        LongLineCase{"InvalidBytesAreCutWhereTheyAre",
                     std::string(9990, 'a') + std::string(20, '\x80') + " // @7",
                     std::string(9990, 'a') + std::string(10, '\x80') + cutMark}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) { return info.param.label; });

// Complaints beyond the first hundred are counted in one last line.
struct ComplaintCountCase {
    std::size_t strayTags;         // each one complaint; the missing procedure adds one more
    // Given without "\n", in the order written. The number of entries also decides how many lines
    // the test takes from the end.
    std::vector<std::string> last; // the final lines written
    // All lines the callback gets, the closing "... and N more" line included, so it is 101 as
    // soon as anything was held back.
    std::size_t written;
};

class ComplaintLimitTest : public ::testing::TestWithParam<ComplaintCountCase> {};

TEST_P(ComplaintLimitTest, WritesAHundredThenSaysHowManyMore) {
    const ComplaintCountCase& limit = GetParam();
    std::string file;
    // Every line is a tag outside any procedure and the file opens none, so there is one complaint
    // per line and one for the file.
    for (std::size_t index = 0; index < limit.strayTags; ++index) {
        file += "x @1\n";
    }
    const Parsed parsed = parseCollecting(file);
    // Must be an assertion: front() and the step back from the end below need the list to be long
    // enough.
    ASSERT_EQ(parsed.complaints.size(), limit.written);
    EXPECT_EQ(parsed.complaints.front(), "f.c:1: region tag @1 outside any procedure; ignored\n");
    // The size is cast to a signed type because iterator offsets are signed, and mixing the two
    // would draw a conversion warning.
    const std::vector<std::string> last(parsed.complaints.end() -
                                            static_cast<std::ptrdiff_t>(limit.last.size()),
                                        parsed.complaints.end());
    EXPECT_EQ(last, withLineEnds(limit.last));
    // The count goes on after the writing stops: 150 tags give 151 although 101 lines were
    // written.
    EXPECT_EQ(parsed.source.complaintCount(), limit.strayTags + 1) << "those not written too";
}

// Warnings use up the hundred written lines like complaints do, but stay out of the count. There
// are 150 warnings and one complaint: 100 lines are written, then the one that tells of the rest.
TEST(ComplaintLimit, WarningsPastTheHundredAreNotCountedAsComplaints) {
    std::string file = "@proc P\n";
    for (int index = 0; index < 150; ++index) {
        file += "x @1.\n";
    }
    // The first mark closes P and the second finds nothing open. That is the file's one real
    // complaint, and it comes after the limit has been reached, so it shows that unwritten ones
    // are counted.
    file += "@endproc\n@endproc\n";
    const Parsed parsed = parseCollecting(file);
    EXPECT_EQ(parsed.complaints.size(), 101u);
    EXPECT_EQ(parsed.source.complaintCount(), 1u) << "the @endproc too many alone";
}

// The missing procedure adds one to each count. 99 tags make exactly 100 lines with no closing
// one. 100 tags make 101 complaints, so 1 is held back, and 150 make 151, so 51 are. In the last
// two the complaint about the file is itself among those not written.
INSTANTIATE_TEST_SUITE_P(
    Counts, ComplaintLimitTest,
    ::testing::Values(
        ComplaintCountCase{
            99, {"f.c:99: region tag @1 outside any procedure; ignored", noProcedure}, 100},
        ComplaintCountCase{100,
                           {"f.c:100: region tag @1 outside any procedure; ignored",
                            "f.c: ... and 1 more complaints about this file not shown"},
                           101},
        ComplaintCountCase{150,
                           {"f.c:100: region tag @1 outside any procedure; ignored",
                            "f.c: ... and 51 more complaints about this file not shown"},
                           101}));

TEST(ComplaintLimit, AnEmptySinkDropsThemAll) {
    // The input earns complaints for a stray tag, an "@endproc" too many and a repeated name. With
    // no callback to receive them, the parse must still finish and keep the first A.
    const AnnotatedSource source =
        AnnotatedSource::parse("x @1\n@endproc\n@proc A\n@proc A\n", "f.c", {});
    EXPECT_EQ(source.procedureNames(), std::vector<std::string>{"A"});
}

// Line numbers in a file of many lines of uneven length, so that line ends, "\r\n" pairs and NUL
// bytes fall on every position of the parser's counting blocks.
struct LineCountCase {
    std::string label;
    // The line at position index takes entry index * 31 modulo the size. For two or three entries
    // this goes through the list in order, and for four it goes through it backwards.
    std::vector<std::string> lineEnds; // used in turn
    // Lets a file look as if it had just "\n" line ends for a long stretch before the first "\r"
    // turns up.
    std::size_t plainLinesFirst;       // lines ended by "\n" before the turns begin
    bool withNul;
};

void PrintTo(const LineCountCase& lineCount, std::ostream* out) {
    *out << lineCount.label;
}

class LineCountTest : public ::testing::TestWithParam<LineCountCase> {};

// Builds the file and its expected complaints side by side, line by line, so the right line
// numbers are known without counting line ends a second way.
TEST_P(LineCountTest, ComplaintsNameTheRightLines) {
    const LineCountCase& lineCount = GetParam();
    constexpr std::size_t lines = 20000;
    // Lies beyond the 12000 plain lines of the last case, so there the NUL comes among the "\r"
    // line ends. It is no multiple of 997, so no line holds both a NUL and a tag.
    constexpr std::size_t nulLine = 12345;
    std::string file;
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < lines; ++index) {
        const std::size_t lineNumber = index + 1;
        // Never empty, so a "\r" ending one line never pairs with a "\n" ending the next.
        file += std::string(1 + (index * 7919) % 61, 'x');
        // The suffix s keeps the bytes after the NUL; as a plain literal the text would stop at
        // the "a".
        if (lineCount.withNul && lineNumber == nulLine) {
            file += "a\0b"s;
            expected.push_back("f.c:" + std::to_string(lineNumber) +
                               ": the file holds NUL bytes (the first is here); they are shown as "
                               "they are");
        }
        // Gives 20 tags spread over the 20000 lines, few enough that the limit on written
        // complaints is not reached.
        if (lineNumber % 997 == 0) {
            file += " @5";
            expected.push_back("f.c:" + std::to_string(lineNumber) +
                               ": region tag @5 outside any procedure; ignored");
        }
        file += index < lineCount.plainLinesFirst
                    ? "\n"
                    : lineCount.lineEnds[(index * 31) % lineCount.lineEnds.size()];
    }
    expected.push_back(noProcedure);
    EXPECT_EQ(parseCollecting(std::move(file)).complaints, withLineEnds(expected));
}

// The cases cover each kind of line end alone, all three mixed, and files where "\r" first appears
// thousands of lines down.
INSTANTIATE_TEST_SUITE_P(
    Files, LineCountTest,
    ::testing::Values(
        LineCountCase{"LineFeeds", {"\n"}, 0, false},
        LineCountCase{"LineFeedsAndNul", {"\n"}, 0, true},
        LineCountCase{"CarriageReturnLineFeeds", {"\r\n"}, 0, false},
        LineCountCase{"CarriageReturns", {"\r"}, 0, true},
        LineCountCase{"Mixed", {"\n", "\r\n", "\r"}, 0, true},
        LineCountCase{"MixedAfterPlainLines", {"\r\n", "\r", "\n", "\n"}, 15000, false},
        LineCountCase{"NulAmongCarriageReturnsThatComeLate", {"\r\n", "\r"}, 12000, true}),
    [](const ::testing::TestParamInfo<LineCountCase>& info) { return info.param.label; });

// Places one small procedure at the start and one after 200000 lines without marks, so a wrong
// count over the unmarked stretch would show in the second one's line number.
TEST(LargeFile, AProcedureDeepInTheFileHasTheFileLineNumbers) {
    constexpr std::size_t fillerLines = 200000;
    std::string file = "@proc First\nfirst @1\n@endproc\n";
    for (std::size_t index = 0; index < fillerLines; ++index) {
        file += "int filler; /* no marks here */\n";
    }
    // The line that opens Deep ends in "\r\n", unlike the others, and has to count as one line and
    // not two.
    file += "@proc Deep\r\n  deep @2\n@endproc\n";
    const std::size_t deepLine = 3 + fillerLines + 1;
    const Parsed parsed = parseCollecting(std::move(file));
    EXPECT_THAT(parsed.complaints, IsEmpty());
    // The cast is needed because braces do not allow narrowing from std::size_t. The two blanks
    // before "deep" are kept, as only the mark and the blanks before it are removed.
    EXPECT_THAT(parsed.source.shownLines("Deep"),
                ElementsAre(ShownLine{static_cast<std::uint32_t>(deepLine + 1), "  deep", {2}}));
    EXPECT_THAT(parsed.source.shownLines("First"), ElementsAre(ShownLine{2, "first", {1}}));
}

// Bidirectional controls: the parse finds the first line holding one, wherever it falls among
// its counting blocks; shown lines write every one as an escape; names and bytes keep them.
const std::string rightToLeftOverride = "\xE2\x80\xAE";
// U+2069 in UTF-8. Its second byte is 81 where U+202E has 80, so using both tests more than one
// byte pattern.
const std::string popDirectionalIsolate = "\xE2\x81\xA9";

struct BidirectionalCase {
    std::string label;
    std::string file;
    // Counted from 1; empty when the file holds no such control.
    std::optional<std::size_t> firstLine;
};

void PrintTo(const BidirectionalCase& bidirectional, std::ostream* out) {
    *out << bidirectional.label;
}

// `count` lines of uneven length, each ended by `lineEnd`.
std::string fillerLines(std::size_t count, const std::string& lineEnd = "\n") {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        // The lengths run from 1 to 61 and each occurs once in 61 lines, so with a one-byte line
        // end a line takes 32 bytes on average, but line ends do not keep falling on the same
        // place in a 32-byte row.
        text += std::string(1 + (index * 7919) % 61, 'x') + lineEnd;
    }
    return text;
}

// A file of plain lines whose bidirectional control starts `offset` bytes into it, on line 2.
std::string overrideAtOffset(std::size_t offset) {
    // offset - 1 letters and a newline make exactly offset bytes before the control. The offset
    // must be at least 1, since 0 would wrap to a huge length.
    return std::string(offset - 1, 'x') + "\n" + rightToLeftOverride + "x\n" + fillerLines(300);
}

std::vector<BidirectionalCase> bidirectionalCases() {
    // The parse counts a file without marks in blocks of 255 rows of 32 bytes.
    constexpr std::size_t blockBytes = std::size_t{255} * 32;
    // Most of them are followed by more lines, so that they fall inside a block, not in the
    // last few bytes that are counted one by one.
    const std::string more = fillerLines(300);
    // The expected line is the number of lines before the control plus one. Among marks it is 1 +
    // 5000 + 1 + 5000 before it, so 10003. Dashes and curly quotes share the first two bytes, E2
    // 80, with U+202E, and a file may end right after those two bytes; neither counts as a
    // control.
    std::vector<BidirectionalCase> cases = {
        {"None", "@proc P\nx @1\n", std::nullopt},
        {"InAName", "x\n@proc " + rightToLeftOverride + "evil\n", 2},
        {"FirstLine", popDirectionalIsolate, 1},
        {"FarDown", fillerLines(20000) + "a " + rightToLeftOverride + "\n" + more, 20001},
        {"AtTheEnd", fillerLines(20000) + "a " + rightToLeftOverride, 20001},
        {"FarDownAmongMarks",
         "@proc P\n" + fillerLines(5000) + "x @1\n" + fillerLines(5000) + "y " +
             popDirectionalIsolate + "\n" + more + "z @2\n",
         10003},
        {"TheFirstOfTwo",
         "a\nb\nc " + rightToLeftOverride + "\n" + fillerLines(9000) + rightToLeftOverride, 3},
        {"CarriageReturns",
         fillerLines(9000, "\r") + rightToLeftOverride + "\r" + fillerLines(300, "\r"), 9001},
        {"CarriageReturnLineFeeds",
         fillerLines(9000, "\r\n") + rightToLeftOverride + "\r\n" + fillerLines(300, "\r\n"), 9001},
        {"InTheBlockOfTheFirstNul", fillerLines(300) + "a\0b "s + rightToLeftOverride + "\n" + more,
         301},
        {"AfterTheFirstNul", "\0\n"s + fillerLines(9000) + rightToLeftOverride + "\n" + more, 9002},
        {"EmDashesAndOtherPunctuationOnly",
         fillerLines(3000) + std::string(20000, 'x') + "\xE2\x80\x94 \xE2\x80\x9C\xE2\x80\x9D\n" +
             more,
         std::nullopt},
        {"TruncatedAtTheEnd", fillerLines(10) + "\xE2\x80", std::nullopt},
    };
    // A block ends after byte 8159. At offset 8157 the three bytes just fit, at 8158 and 8159 they
    // are split over two blocks, at 8160 they open the next one and at 8161 they start one byte
    // into it.
    for (std::size_t offset = blockBytes - 3; offset <= blockBytes + 1; ++offset) {
        cases.push_back(
            {"AcrossABlockEndAt" + std::to_string(offset), overrideAtOffset(offset), 2});
    }
    return cases;
}

class BidirectionalControlTest : public ::testing::TestWithParam<BidirectionalCase> {};

TEST_P(BidirectionalControlTest, TheParseFindsTheFirstLineThatHoldsOne) {
    // Complaints are of no interest here, so the callback is left empty. The file belongs to the
    // test parameter and outlives the source.
    const AnnotatedSource source = AnnotatedSource::parse(GetParam().file, "f.c", {});
    EXPECT_EQ(source.firstBidirectionalControlLine(), GetParam().firstLine);
}

INSTANTIATE_TEST_SUITE_P(Files, BidirectionalControlTest, ::testing::ValuesIn(bidirectionalCases()),
                         [](const ::testing::TestParamInfo<BidirectionalCase>& info) {
                             return info.param.label;
                         });

TEST(BidirectionalControl, ShownLinesEscapeItWhileTheNameAndTheBytesKeepIt) {
    const std::string evil = rightToLeftOverride + "evil";
    const std::string file = "/* @proc " + evil + " */\nok = x " + rightToLeftOverride +
                             " y; // @1\n/* @endproc */\nplain " + popDirectionalIsolate + "\n";
    const Parsed parsed = parseCollecting(file);
    EXPECT_THAT(parsed.complaints, IsEmpty());
    // The name is compared with its raw bytes, because callers look procedures up by it; an
    // escaped name would no longer match the file.
    EXPECT_EQ(parsed.source.procedureNames(), std::vector<std::string>{evil});
    EXPECT_THAT(parsed.source.shownLines(evil),
                ElementsAre(ShownLine{2, "ok = x \\u{202E} y;", {1}}));
    // Kept as it is; the line after the procedure is not kept at all.
    EXPECT_EQ(parsed.source.procedureText(evil),
              file.substr(0, file.find("/* @endproc */\n") + 15));
    EXPECT_EQ(parsed.source.bidirectionalControlNotice("dir/\x1b]2;x\x07.c"),
              "dir/\\x1b]2;x\\x07.c:1: holds bidirectional control characters\n");
}

TEST(BidirectionalControl, OneJoinedByTakingOutACommentIsEscapedToo) {
    // The byte E2 stands before the comment and 80 AE after it. No control is in the file, but
    // removing the comment brings the three bytes together as U+202E.
    const Parsed parsed = parseCollecting("@proc P\nx \xE2/* @1 */\x80\xAE y\n");
    // The search looks at the file's bytes, so it finds none and there is no notice. The shown
    // line is escaped all the same, which requires escaping to come after the marks are taken out.
    EXPECT_EQ(parsed.source.firstBidirectionalControlLine(), std::nullopt);
    EXPECT_EQ(parsed.source.bidirectionalControlNotice("p.c"), "");
    EXPECT_THAT(parsed.source.shownLines("P"), ElementsAre(ShownLine{2, "x \\u{202E} y", {1}}));
}

TEST(BidirectionalControl, ComplaintsWriteNamesPrintable) {
    // The same name twice, to draw the complaint about a repeated annotation. The name goes into
    // that message and must come out there as escapes, so that it cannot change how a terminal
    // displays it.
    const Parsed parsed = parseCollecting("@proc \x1b[1m" + rightToLeftOverride +
                                          "x\n@proc \x1b[1m" + rightToLeftOverride + "x\n");
    EXPECT_THAT(parsed.complaints,
                ElementsAre("f.c:2: procedure \\x1b[1m\\u{202E}x annotated a second time (first "
                            "at line 1); this one and its lines ignored\n"));
}

// --- Every way of scanning gives the same parse ---------------------------------------------

// A large file is first read in parts on several threads, 64 KiB at a time, each part cut at a
// line end, and the parse then takes whole the stretches of tags the parts found: that must give
// what the one pass does, whatever falls on or near the edge of a window or the seam of a part.
constexpr std::size_t partWindow = std::size_t{64} << 10;

// Has no expected result: the parse on one thread serves as that, so a case needs just a label and
// its bytes.
struct ScanningCase {
    std::string label;
    std::string file;
};

void PrintTo(const ScanningCase& scanningCase, std::ostream* out) {
    *out << scanningCase.label;
}

// `size` bytes of plain lines with each piece written over them at its offset.
std::string fileWithPieces(std::size_t size,
                           const std::vector<std::pair<std::size_t, std::string>>& pieces) {
    std::string file;
    for (std::size_t index = 0; index < size; ++index) {
        // Lines of 40 letters and a newline: the line ends are at offsets 40, 81, 122 and so on.
        file += index % 41 == 40 ? '\n' : 'x';
    }
    for (const auto& [offset, piece] : pieces) {
        // Replaces as many bytes as the piece has, so offsets of the other pieces and the file's
        // size stay as they are.
        file.replace(offset, piece.size(), piece);
    }
    return file;
}

std::vector<ScanningCase> scanningCases() {
    const std::size_t edge = partWindow;
    // 195608 bytes, so the third window is read short and the end of the file falls on no window
    // edge.
    const std::size_t threeWindows = 3 * partWindow - 1000;
    // Starts with its own newline so that the mark begins a line even when it is written into the
    // middle of one.
    const std::string open = "\n@proc A\n";
    const std::string close = "\n@endproc\n";
    // Offsets are chosen against the edge at 65536. The long name's piece starts 8 bytes before
    // it, which leaves "L" as the last byte of the first window and "ongName" in the second.
    // "\r\n" at edge - 1 puts one byte on each side, and so does a control there with its first
    // byte against the other two.
    std::vector<ScanningCase> cases = {
        {"NoMarksAtAll", fileWithPieces(threeWindows, {})},
        {"ExactlyTwoWindows", fileWithPieces(2 * edge, {{0, open}, {edge + 5, " @1\n"}})},
        {"AProcedureAcrossWindows", fileWithPieces(threeWindows, {{100, open},
                                                                  {edge - 20, " @1\n"},
                                                                  {edge + 30, " @2\n"},
                                                                  {2 * edge + 7, " @3\n"},
                                                                  {threeWindows - 50, close}})},
        {"ANameCutByTheEdge",
         fileWithPieces(threeWindows, {{edge - 8, "\n@proc LongName\n @4\n"}})},
        {"CrlfCutByTheEdge",
         fileWithPieces(threeWindows, {{0, open}, {edge - 1, "\r\n"}, {edge + 40, " @1\r\n"}})},
        {"LoneCarriageReturnAtTheEdge",
         fileWithPieces(threeWindows, {{0, open}, {edge - 1, "\r"}, {edge + 40, " @1\n"}})},
        {"NulInAWindowWithoutMarks",
         fileWithPieces(threeWindows, {{0, open}, {edge + 300, "\0"s}, {2 * edge + 9, " @1\n"}})},
        // A tag outside any procedure draws a complaint of its own, before or after the NUL's.
        {"NulBeforeAMarkInItsWindow",
         fileWithPieces(threeWindows, {{edge + 100, "\0"s}, {edge + 200, "\n @5\n"}})},
        {"NulAfterAMarkInItsWindow",
         fileWithPieces(threeWindows, {{edge + 100, "\n @5\n"}, {edge + 200, "\0"s}})},
        {"NulInTheLastWindowAfterTheLastMark",
         fileWithPieces(threeWindows, {{10, open}, {20, " @1\n"}, {threeWindows - 3, "\0"s}})},
        {"ControlInAWindowWithoutMarks",
         fileWithPieces(threeWindows,
                        {{0, open}, {edge + 300, rightToLeftOverride}, {2 * edge, " @1\n"}})},
        {"ControlInAWindowWithMarks",
         fileWithPieces(
             threeWindows,
             {{edge + 10, open}, {edge + 300, rightToLeftOverride}, {edge + 400, " @1\n"}})},
        {"ControlCutByTheEdge",
         fileWithPieces(threeWindows, {{0, open}, {edge - 1, rightToLeftOverride}})},
    };
    // A mark on either side of an edge, and on it.
    for (std::size_t at : {edge - 2, edge - 1, edge, edge + 1}) {
        // The piece begins with a blank at at - 1, so the "@" lands exactly on at. At edge - 2 the
        // tag just fits before the edge, at edge - 1 the "@" is cut from its "7", and from edge on
        // it is all in the next window.
        cases.push_back({"TagAt" + std::to_string(at),
                         fileWithPieces(threeWindows, {{0, open}, {at - 1, " @7 "}})});
    }
    // Small files are cut into parts at nearly every line end: each line below starts a part,
    // so what the marks before a seam left open must carry over it.
    const std::vector<ScanningCase> seams = {
        {"Empty", ""},
        {"OnlyLineEnds", "\n\n\r\n\n"},
        {"TagsAtTheVeryStartAndEnd", "@1\n@proc P\n x @2\n y @3"},
        {"ABlockCommentAcrossSeams",
         "@proc P\n/* one @1\n   two @2\n   three @3 */\n code(); // @4\n@endproc\n"},
        {"AStringAcrossSeams", "@proc P\n s = \"a\n@5 b\n@proc Q c\";\n t(); // @6\n"},
        {"CrlfLines", "@proc P\r\n a @1\r\n b @2\r\n\r\n c @3\r\n@endproc\r\n d @4\r\n"},
        {"LoneCarriageReturnsAlone", "@proc P\r a @1\r b @2\r c @3\r"},
        {"MixedLineEnds", "@proc P\n a @1\r b @2\r\n c @3\n\r d @4\r"},
        {"TagsOutsideAnyProcedure", " a @1\n b @2,3\n@proc P\n c @4\n@endproc\n d @5 @6\n"},
        {"LinesLeftOut", "@proc P\n a @1\n @hide @2\n b @3\n @endhide @4\n c @5\n d @6 @hide\n"
                         " e @7\n@endproc @8\n"},
        {"TagsBeforeAHideOnItsLine", "@proc P\n a @1 @2 @hide\n b @3\n @endhide\n c @4\n"},
        {"NestedProcedures",
         "@proc A\n a @1\n @nested B\n b @2\n @nested C\n c @3\n @endproc\n d @4\n @endproc"
         "\n e @5\n@endproc\n"},
        {"ANameAnnotatedTwice", "@proc A\n a @1\n@proc A\n b @2\n @nested N\n c @3\n@proc C\n"
                                " d @4\n"},
        {"NulsAndControlsBetweenTags", "@proc P\n a @1\n b\0c @2\n d \u202E @3\n e\0 @4\n"
                                       " f \u2066 @5\n"s},
        {"ANulInAProcedureName", "@proc P\0Q\n a @1\n b\0 @2\n"s},
        {"NearMissesBetweenTags",
         "@proc P\n a @1\n b @2.\n c @Proc\n d @ 4\n e mail@1.example @5\n f @@6\n"},
        {"RegionNumbersOutOfRange",
         "@proc P\n a @1\n b @99999999999\n c @2,99999999999,3\n d @4,,5, @6\n"},
        {"CaptionsAndNotesBetweenTags",
         "@proc P\n a @1 /* @caption 1 one */\n b @2 // @note 2 two @3\n c @3\n@endproc\n"},
        {"ProcedureMarksOnTaggedLines", "@proc A @1\n a @2 @endproc @3\n @proc B @4\n b @5\n"},
        // A part cut inside one of these would take the "@" within the mark for a mark.
        {"MarksHoldingAnAt", "@proc x/@3 @4\n a @1 /* @caption 1 see @2 and @3 here */\n"
                             " b @2 // @note 2 @4,@5 @6\n@proc y,@7\n c @8\n"},
        {"UnicodeBeforeTags", "@proc P\n \u00e9t\u00e9 @1\n \u2026 @2\n \xE2\x80 @3\n"},
    };
    cases.insert(cases.end(), seams.begin(), seams.end());
    // More complaints than are written: which are written, and the count of the rest.
    std::string manyOutside;
    // Each line has its own region number, 0 to 149, so the comparison shows not just how many
    // complaints were written but whether they are the first hundred, in order. P is opened at the
    // end, so the file is not also complained of for having no procedure.
    for (int line = 0; line < 150; ++line) {
        manyOutside += " x @" + std::to_string(line) + "\n";
    }
    cases.push_back({"MoreComplaintsThanAreWritten", manyOutside + "@proc P\n @1\n"});
    // A procedure tagged on every line, as the parts take its tags whole.
    std::string everyLine = "@proc Tagged\n";
    // The numbers run through 1 to 9 again and again, so each region has lines all over the
    // procedure and its list has to be put together from many parts.
    for (int line = 0; line < 500; ++line) {
        everyLine += "    x = f(x); // @" + std::to_string(line % 9 + 1) + "\n";
    }
    cases.push_back({"TaggedOnEveryLine", everyLine + "@endproc\n"});
    return cases;
}

class ScanningTest : public ::testing::TestWithParam<ScanningCase> {};

// Parses the same bytes both ways and compares every result in turn. If both ways were wrong alike
// it would not notice; the other tests fix what the results should be.
TEST_P(ScanningTest, ReadInPartsOnThreadsItGivesWhatOnePassGives) {
    const std::string& file = GetParam().file;
    const Parsed onePass = parseCollecting(file, Scanning::OneThread);
    const Parsed inParts = parseCollecting(file, Scanning::InParts);

    // The order counts too: parts finish in any order, but their complaints must come out as one
    // pass writes them.
    EXPECT_EQ(inParts.complaints, onePass.complaints);
    EXPECT_EQ(inParts.source.complaintCount(), onePass.source.complaintCount());
    EXPECT_EQ(inParts.source.firstBidirectionalControlLine(),
              onePass.source.firstBidirectionalControlLine());
    const std::vector<std::string> names = onePass.source.procedureNames();
    // An assertion, since the loop below asks both sources for these names and would report the
    // same fault many times over.
    ASSERT_EQ(inParts.source.procedureNames(), names);
    for (const std::string& name : names) {
        SCOPED_TRACE("procedure " + name);
        EXPECT_EQ(inParts.source.regionsOf(name), onePass.source.regionsOf(name));
        EXPECT_EQ(inParts.source.shownLines(name), onePass.source.shownLines(name));
        EXPECT_EQ(inParts.source.procedureText(name), onePass.source.procedureText(name));
        // Spans have no comparison of their own, so their elements are copied into vectors, which
        // compare by value and print well in a failure.
        const auto asList = [](auto span) { return std::vector(span.begin(), span.end()); };
        EXPECT_EQ(asList(inParts.source.leftOutLinesOf(name)),
                  asList(onePass.source.leftOutLinesOf(name)));
        const ProcedureLines lines = inParts.source.linesOf(name);
        const ProcedureLines linesOfOnePass = onePass.source.linesOf(name);
        // A region tagged several times comes up several times here, which repeats a check but
        // does no harm. Captions and notes are compared for tagged regions.
        for (const RegionNumber region : onePass.source.regionsOf(name)) {
            EXPECT_EQ(asList(lines.linesOfRegion(region)),
                      asList(linesOfOnePass.linesOfRegion(region)));
            EXPECT_EQ(inParts.source.captionOf(name, region),
                      onePass.source.captionOf(name, region));
            EXPECT_EQ(inParts.source.noteOf(name, region), onePass.source.noteOf(name, region));
        }
    }
    // Agreement with the other parse is not enough for the bytes, so they are also looked up in
    // the file itself.
    expectKeptAsInTheFile(inParts.source, file);
}

INSTANTIATE_TEST_SUITE_P(Files, ScanningTest, ::testing::ValuesIn(scanningCases()),
                         [](const ::testing::TestParamInfo<ScanningCase>& info) {
                             return info.param.label;
                         });

// Above 16 MiB reading in parts is what a parse does by itself, on as many threads as it gets.
TEST(Scanning, ALargeFileIsParsedAsOnOneThread) {
    // 17 MiB and 333 bytes is above the threshold and no multiple of 64 KiB, so the last window is
    // a short one. Deep opens past 9 MiB and is not closed, so it runs over many windows to the
    // end of the file, with the NUL at 12 MiB inside it.
    std::string file = fileWithPieces((std::size_t{17} << 20) + 333,
                                      {{5, "\n@proc Big\n @1\n@endproc\n"},
                                       {(std::size_t{9} << 20) + 1, "\r\n@proc Deep\n @2\n"},
                                       {std::size_t{12} << 20, "\0"s}});
    const Parsed automatic = parseCollecting(file);
    const Parsed onePass = parseCollecting(file, Scanning::OneThread);
    EXPECT_EQ(automatic.complaints, onePass.complaints);
    // Compared with a written list and not with the other parse, so that both losing a procedure
    // would still be caught.
    EXPECT_EQ(automatic.source.procedureNames(), (std::vector<std::string>{"Big", "Deep"}));
    EXPECT_EQ(automatic.source.shownLines("Deep"), onePass.source.shownLines("Deep"));
    EXPECT_EQ(automatic.source.procedureText("Deep"), onePass.source.procedureText("Deep"));
}

} // namespace
} // namespace sourcepane
