// Tests of the pane model's rules, without a widget: what a pane shows after each operation, its
// header, and what the snapshots a view takes ask of it.
#include "sourcepane/annotations/PaneModel.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two procedures; Sum's region 3 runs over lines 8–10 and 12, so its header shows a range.
constexpr const char* fileText = "/* @proc Swap */\n"    // 1
                                 "int t = a; // @1\n"    // 2
                                 "a = b;     // @2\n"    // 3
                                 "b = t;     // @2\n"    // 4
                                 "/* @endproc */\n"      // 5
                                 "/* @proc Sum */\n"     // 6
                                 "int s = 0; // @4\n"    // 7
                                 "for (;;) { // @3\n"    // 8
                                 "  s += i;  // @3\n"    // 9
                                 "  ++i;     // @3\n"    // 10
                                 "  if (i > n) break;\n" // 11
                                 "}          // @3\n"    // 12
                                 "return s;  // @4,9\n"  // 13
                                 "/* @endproc */\n";     // 14

// The default name is why the expected headers below start with "sort.c". The name goes in twice,
// once for the parser and once for the model.
PaneModel modelOf(const std::string& text, const std::string& fileName = "sort.c") {
    return PaneModel(AnnotatedSource::parse(text, fileName, {}), fileName);
}

// Gives line numbers of the file, not positions in the list: the first shown line of Sum has index
// 0 but number 7.
std::vector<std::uint32_t> lineNumbersOf(const std::vector<ShownLine>& lines) {
    std::vector<std::uint32_t> numbers;
    for (const ShownLine& line : lines) {
        numbers.push_back(line.lineNumber);
    }
    return numbers;
}

// The file's numbers of the highlighted lines.
std::vector<std::uint32_t> highlightedLineNumbersOf(const PaneModel& model) {
    std::vector<std::uint32_t> numbers;
    for (const std::size_t index : model.highlightedLines()) {
        numbers.push_back(model.shownLines().at(index).lineNumber);
    }
    return numbers;
}

// One operation on the model, as the program calls them.
struct Operation {
    // Being scoped, the enumerator StepPosition does not hide the type of the same name, which the
    // optional member below needs.
    enum class Kind { Clear, Enter, At, StepPosition, TakeSnapshot };
    Kind kind;
    // Which of the fields counts depends on kind: the procedure for Enter, the region for At, the
    // position for StepPosition. Clear and TakeSnapshot read none of them.
    std::string procedure;
    RegionNumber region = 0;
    // Empty has a meaning of its own for the StepPosition kind: it takes the position away again.
    std::optional<StepPosition> position;
};

Operation clear() {
    return {Operation::Kind::Clear, "", 0, std::nullopt};
}
Operation enter(const std::string& procedure) {
    return {Operation::Kind::Enter, procedure, 0, std::nullopt};
}
Operation at(RegionNumber region) {
    return {Operation::Kind::At, "", region, std::nullopt};
}
// Put in the middle of a sequence, this marks what came before as already seen by a view, so that
// the next snapshot reports only what follows.
Operation take() {
    return {Operation::Kind::TakeSnapshot, "", 0, std::nullopt};
}
// goesOnTo names the procedure that comes next in a lecture. It shows in the header at the last
// step alone; left out, the last step is said to start over.
Operation step(std::size_t step, std::size_t count, std::string goesOnTo = {}) {
    return {Operation::Kind::StepPosition, "", 0, StepPosition{step, count, std::move(goesOnTo)}};
}
Operation noStep() {
    return {Operation::Kind::StepPosition, "", 0, std::nullopt};
}

// Runs the operations in order on one model, so each case tests what a whole sequence leaves
// behind. Entering and stepping both use ScrollMode::Centre, so the expected results hold for that
// mode.
void apply(PaneModel& model, const std::vector<Operation>& operations) {
    for (const Operation& operation : operations) {
        switch (operation.kind) {
        case Operation::Kind::Clear:
            model.clear();
            break;
        case Operation::Kind::Enter:
            model.enter(operation.procedure, ScrollMode::Centre);
            break;
        case Operation::Kind::At:
            model.at(operation.region, ScrollMode::Centre);
            break;
        case Operation::Kind::StepPosition:
            model.setStepPosition(operation.position);
            break;
        case Operation::Kind::TakeSnapshot:
            // Only the side effect is wanted here: taking a snapshot resets the pending scroll and
            // the change flag. The cast says that the result is dropped on purpose.
            static_cast<void>(model.takeSnapshot());
            break;
        }
    }
}

// --- What the pane shows ------------------------------------------------------------------------

struct ShowCase {
    // Also becomes the last part of the test's name, so it must be unique within its suite and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* title;
    std::vector<Operation> operations;
    // Stays set to the name asked for even if the file has no such procedure; only a clear, or
    // never entering one, leaves it empty.
    std::optional<std::string> entered;
    bool missing;
    std::vector<std::uint32_t> shownLineNumbers;
    std::vector<std::uint32_t> highlightedLineNumbers;
    // Empty both before a step and after a step to a region the procedure lacks; the earlier
    // highlight does not stay in that case.
    std::optional<RegionNumber> highlightedRegion;
    std::string header;
    // Expected only where the entered procedure is missing, when there are no lines to show. A
    // missing region leaves it empty and is told in the header instead.
    std::string note;
};

// GoogleTest finds this by argument-dependent lookup and prints the title in its messages; without
// it, a case would be printed as raw bytes.
void PrintTo(const ShowCase& input, std::ostream* output) {
    *output << input.title;
}

class PaneModelShowTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(PaneModelShowTest, ShowsWhatTheOperationsAskFor) {
    const ShowCase& expected = GetParam();
    // Each case starts from a fresh model and is checked after its last operation only, so what an
    // earlier operation showed on the way is not tested here.
    PaneModel model = modelOf(fileText);
    apply(model, expected.operations);
    EXPECT_EQ(model.enteredProcedure(), expected.entered);
    EXPECT_EQ(model.enteredProcedureIsMissing(), expected.missing);
    EXPECT_EQ(lineNumbersOf(model.shownLines()), expected.shownLineNumbers);
    EXPECT_EQ(highlightedLineNumbersOf(model), expected.highlightedLineNumbers);
    EXPECT_EQ(model.highlightedRegion(), expected.highlightedRegion);
    // The parts come in a fixed order, joined by dashes: file, procedure, step, what the last step
    // means, region with its lines. Parts that do not apply are left out together with their dash.
    EXPECT_EQ(model.headerText(), expected.header);
    EXPECT_EQ(model.noteText(), expected.note);
}

const std::vector<std::uint32_t> swapLines{2, 3, 4};
const std::vector<std::uint32_t> sumLines{7, 8, 9, 10, 11, 12, 13};
// A std::string and not a literal, so that "sort.c" + dash compiles; two literals cannot be added.
const std::string dash = " \u2014 ";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Operations, PaneModelShowTest,
    ::testing::Values(
        ShowCase{"NothingYet", {}, std::nullopt, false, {}, {}, std::nullopt, "sort.c", ""},
        ShowCase{"Entered", {enter("Sum")}, "Sum", false, sumLines, {}, std::nullopt,
                 "sort.c" + dash + "Sum", ""},
        ShowCase{"OneLine", {enter("Swap"), at(1)}, "Swap", false, swapLines, {2}, 1,
                 "sort.c" + dash + "Swap" + dash + "region 1, line 2", ""},
        ShowCase{"ARun", {enter("Swap"), at(2)}, "Swap", false, swapLines, {3, 4}, 2,
                 "sort.c" + dash + "Swap" + dash + "region 2, lines 3\u20134", ""},
        ShowCase{"RunsApart", {enter("Sum"), at(3)}, "Sum", false, sumLines, {8, 9, 10, 12}, 3,
                 "sort.c" + dash + "Sum" + dash + "region 3, lines 8\u201310, 12", ""},
        ShowCase{"TwoRegionsInOneTag", {enter("Sum"), at(9)}, "Sum", false, sumLines, {13}, 9,
                 "sort.c" + dash + "Sum" + dash + "region 9, line 13", ""},
        ShowCase{"ALaterRegionReplacesTheHighlight", {enter("Sum"), at(3), at(4)}, "Sum", false,
                 sumLines, {7, 13}, 4, "sort.c" + dash + "Sum" + dash + "region 4, lines 7, 13",
                 ""},
        ShowCase{"ARegionTheProcedureLacks", {enter("Sum"), at(3), at(1)}, "Sum", false,
                 sumLines, {}, std::nullopt,
                 "sort.c" + dash + "Sum" + dash + "no region 1 in this file", ""},
        ShowCase{"EnteringAgainDropsTheHighlight", {enter("Sum"), at(3), enter("Sum")}, "Sum",
                 false, sumLines, {}, std::nullopt, "sort.c" + dash + "Sum", ""},
        ShowCase{"AProcedureTheFileLacks", {enter("Swap"), at(1), enter("Partition")},
                 "Partition", true, {}, {}, std::nullopt,
                 "sort.c" + dash + "no procedure Partition in this file",
                 "No procedure Partition in this file"},
        ShowCase{"ARegionOfAMissingProcedure", {enter("Partition"), at(1)}, "Partition", true,
                 {}, {}, std::nullopt, "sort.c" + dash + "no procedure Partition in this file",
                 "No procedure Partition in this file"},
        ShowCase{"ARegionWithNothingEntered", {at(1)}, std::nullopt, false, {}, {},
                 std::nullopt, "sort.c", ""},
        ShowCase{"Cleared", {enter("Partition"), clear()}, std::nullopt, false, {}, {},
                 std::nullopt, "sort.c", ""},
        ShowCase{"ClearedAfterAStep", {enter("Sum"), at(3), clear()}, std::nullopt, false, {},
                 {}, std::nullopt, "sort.c", ""},
        // Where the walk stands comes after the procedure, before the lines, in every pane that
        // entered the procedure.
        ShowCase{"AStepPosition", {enter("Sum"), at(3), step(2, 5)}, "Sum", false, sumLines,
                 {8, 9, 10, 12}, 3,
                 "sort.c" + dash + "Sum" + dash + "step 2 of 5" + dash +
                     "region 3, lines 8\u201310, 12", ""},
        ShowCase{"TheLastStep", {enter("Sum"), at(9), step(5, 5)}, "Sum", false, sumLines, {13},
                 9,
                 "sort.c" + dash + "Sum" + dash + "step 5 of 5" + dash + "last; Step starts over" +
                     dash + "region 9, line 13", ""},
        // In a lecture the last Step goes on to the next procedure, named printable.
        ShowCase{"TheLastStepOfALecture", {enter("Sum"), at(9), step(5, 5, "Swap\x1b")}, "Sum",
                 false, sumLines, {13}, 9,
                 "sort.c" + dash + "Sum" + dash + "step 5 of 5" + dash +
                     "last; Step goes on to Swap\\x1b" + dash + "region 9, line 13", ""},
        ShowCase{"AStepBeforeTheLastOfALecture", {enter("Sum"), at(3), step(2, 5, "Swap")},
                 "Sum", false, sumLines, {8, 9, 10, 12}, 3,
                 "sort.c" + dash + "Sum" + dash + "step 2 of 5" + dash +
                     "region 3, lines 8\u201310, 12", ""},
        ShowCase{"AStepTheFileHasNoRegionFor", {enter("Sum"), at(1), step(1, 5)}, "Sum", false,
                 sumLines, {}, std::nullopt,
                 "sort.c" + dash + "Sum" + dash + "step 1 of 5" + dash +
                     "no region 1 in this file", ""},
        ShowCase{"AStepOfAProcedureTheFileLacks", {enter("Partition"), at(1), step(1, 4)},
                 "Partition", true, {}, {}, std::nullopt,
                 "sort.c" + dash + "no procedure Partition in this file" + dash + "step 1 of 4",
                 "No procedure Partition in this file"},
        ShowCase{"TheNextStepReplacesTheLast", {enter("Sum"), at(3), step(2, 5), at(4),
                 step(3, 5)}, "Sum", false, sumLines, {7, 13}, 4,
                 "sort.c" + dash + "Sum" + dash + "step 3 of 5" + dash + "region 4, lines 7, 13",
                 ""},
        ShowCase{"NoStepPositionAnyMore", {enter("Sum"), at(3), step(2, 5), noStep()}, "Sum",
                 false, sumLines, {8, 9, 10, 12}, 3,
                 "sort.c" + dash + "Sum" + dash + "region 3, lines 8\u201310, 12", ""},
        ShowCase{"EnteringDropsTheStepPosition", {enter("Sum"), at(3), step(2, 5), enter("Sum")},
                 "Sum", false, sumLines, {}, std::nullopt, "sort.c" + dash + "Sum", ""},
        ShowCase{"ClearingDropsTheStepPosition", {enter("Sum"), at(3), step(2, 5), clear()},
                 std::nullopt, false, {}, {}, std::nullopt, "sort.c", ""},
        ShowCase{"AStepPositionWithNothingEntered", {step(1, 3)}, std::nullopt, false, {}, {},
                 std::nullopt, "sort.c", ""}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

// --- A region over many lines: the header names its first runs and counts the rest -------------

// Procedure P: its "@proc" line, then `lines` in turn until `count` lines follow it.
std::string procedureOf(const std::vector<std::string>& lines, std::size_t count) {
    std::string text = "int p; /* @proc P */\n";
    for (std::size_t line = 0; line < count; ++line) {
        text += lines[line % lines.size()] + "\n";
    }
    return text;
}

struct RunsCase {
    const char* title;
    std::string text;
    std::string lines; // what the header says of region 1's lines
};

void PrintTo(const RunsCase& input, std::ostream* output) {
    *output << input.title;
}

class PaneModelRunsTest : public ::testing::TestWithParam<RunsCase> {};

// At most eight runs are named, and what is left is counted in lines, not in runs. Thirty lines
// with two of every three in region 1 make ten runs; eight are named, and the last two hold the "4
// more lines". A single line left over takes the singular.
TEST_P(PaneModelRunsTest, TheHeaderNamesEightRunsAndCountsTheOtherLines) {
    PaneModel model = modelOf(GetParam().text, "f.c");
    model.enter("P", ScrollMode::Centre);
    model.at(1, ScrollMode::Centre);
    // Step 1 of 2 is not the last, so nothing about starting over comes between the step and the
    // region.
    model.setStepPosition(StepPosition{1, 2});
    EXPECT_EQ(model.headerText(),
              "f.c" + dash + "P" + dash + "step 1 of 2" + dash + "region 1, " + GetParam().lines);
}

// Lines of region 1 never touch here, so each is a run by itself: 16 lines give eight runs and 18
// give a ninth, just past the limit.
const std::vector<std::string> inTurn{"x; // @1", "y; // @2"};
// Line 2 is in region 1, line 3 is hidden and gives its tag to line 4: the shown lines 2 and 4
// stand together, their file numbers apart.
const std::vector<std::string> aroundAHiddenLine{"x; // @1", "// @1", "y;", "z; // @2"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Regions, PaneModelRunsTest,
    ::testing::Values(
        RunsCase{"EightRunsAreAllNamed", procedureOf(inTurn, 16),
                 "lines 2, 4, 6, 8, 10, 12, 14, 16"},
        RunsCase{"ANinthIsCounted", procedureOf(inTurn, 18),
                 "lines 2, 4, 6, 8, 10, 12, 14, 16 and 1 more line"},
        RunsCase{"RunsOfSeveralLinesCountEachLine",
                 procedureOf({"x; // @1", "y; // @1", "z; // @2"}, 30),
                 "lines 2\u20133, 5\u20136, 8\u20139, 11\u201312, 14\u201315, 17\u201318, "
                 "20\u201321, 23\u201324 and 4 more lines"},
        RunsCase{"HiddenLinesSplitRunsAndCountForNothing", procedureOf(aroundAHiddenLine, 20),
                 "lines 2, 4, 6, 8, 10, 12, 14, 16 and 2 more lines"},
        // As the benchmark's procedure tagged @1 to @9 in turn, region 1 on 1,010 lines.
        RunsCase{"ThousandsAreGroupedInThrees",
                 procedureOf({"a; // @1", "b; // @2", "c; // @3", "d; // @4", "e; // @5",
                              "f; // @6", "g; // @7", "h; // @8", "i; // @9"}, 9 * 1010),
                 "lines 2, 11, 20, 29, 38, 47, 56, 65 and 1,002 more lines"}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

// The audience reads which step; what the last one means is the presenter's, in the pane's
// description (and the controller's line) alone. A narrow header keeps up to the step.
TEST(PaneModel, TheShownHeaderLeavesWhatTheLastStepMeansToTheDescription) {
    // The part that only headerText() holds. It brings its own leading dash, so it can be put in
    // right after the step with nothing else changed.
    const std::string note = dash + "last; Step starts over";
    PaneModel model = modelOf(fileText);
    model.enter("Swap", ScrollMode::Centre);
    model.at(2, ScrollMode::Centre);
    model.setStepPosition(StepPosition{2, 3});
    EXPECT_EQ(model.shownHeaderText(), model.headerText()) << "the same but at the last step";

    model.setStepPosition(StepPosition{3, 3});
    // Every check on this text comes before the next operation on the model, since a reference
    // into the model would then see another header.
    const std::string& shown = model.shownHeaderText();
    // Counts bytes, not characters, as substr needs: each dash takes several bytes in UTF-8. It
    // ends after the step, before the dash that leads to the region, so cutting there splits no
    // character.
    const std::size_t kept = model.shownHeaderKeptBytes();
    EXPECT_EQ(shown,
              "sort.c" + dash + "Swap" + dash + "step 3 of 3" + dash + "region 2, lines 3\u20134");
    EXPECT_EQ(shown.substr(0, kept), "sort.c" + dash + "Swap" + dash + "step 3 of 3");
    // Ties the two headers together: the description is the shown header with the note put in at
    // the kept length. A change to the order of the parts must keep this true.
    EXPECT_EQ(model.headerText(), shown.substr(0, kept) + note + shown.substr(kept));

    model.enter("Partition", ScrollMode::Centre); // the file lacks it
    model.setStepPosition(StepPosition{3, 3});
    EXPECT_EQ(model.shownHeaderText(),
              "sort.c" + dash + "no procedure Partition in this file" + dash + "step 3 of 3");
    // With the procedure missing there is no region part after the step, so the whole header is
    // kept, and the note comes at its very end.
    EXPECT_EQ(model.shownHeaderKeptBytes(), model.shownHeaderText().size());
    EXPECT_EQ(model.headerText(), model.shownHeaderText() + note);
}

// What a pane must be wide enough for: the lines as shown, tabs expanded, marks and the
// comments they empty taken out; a procedure too long to measure up front says nothing.
TEST(PaneModel, TheWidestShownLineIsMeasuredAsShown) {
    // The two lines are chosen so that the widest one changes with the tab width: at 4 the second
    // line wins with 20 columns against 10, at 16 the first wins with 22 against 20.
    const std::string text = "/* @proc Wide */\n"
                             "\tx = 1; /* @1 @2 @3 @4 @5 @6 @7 @8 @9 @10 @11 @12 */\n"
                             "y = 2; // @2 and words\n"
                             "/* @endproc */\n";
    // "y = 2; //  and words" (the mark out, the blanks around it kept) is 20 columns; "\tx = 1;"
    // 4 + 6 at tab stops of 4, 16 + 6 at 16.
    for (const auto& [tabWidth, widest] : {std::pair{4, 20U}, std::pair{16, 22U}}) {
        // The tab width is given when the model is made, so each width gets a model of its own.
        PaneModel model(AnnotatedSource::parse(text, "w.c", {}), "w.c", tabWidth);
        model.enter("Wide", ScrollMode::Centre);
        EXPECT_EQ(model.widestShownColumns(), widest) << "tab stops " << tabWidth;
    }

    std::string tall = "/* @proc Tall */\n";
    // The <= is meant: it makes one line more than the limit, the shortest procedure that is no
    // longer measured.
    for (std::size_t line = 0; line <= widestLineMeasuredUpTo; ++line) {
        tall += "x;\n";
    }
    PaneModel tallModel(AnnotatedSource::parse(tall, "t.c", {}), "t.c");
    tallModel.enter("Tall", ScrollMode::Centre);
    // Empty, and not 0 or the width of the lines measured so far, so that a caller can tell "not
    // measured" from a narrow procedure.
    EXPECT_EQ(tallModel.widestShownColumns(), std::nullopt);
}

TEST(PaneModel, KnowsTheFilesNamesAndRegionsWhateverItShows) {
    PaneModel model = modelOf(fileText);
    model.enter("Sum", ScrollMode::Centre);
    // File order, not alphabetical: Swap stands first in the text, though Sum sorts before it and
    // is the one entered.
    EXPECT_THAT(model.listNames(), ElementsAre("Swap", "Sum"));
    EXPECT_THAT(model.listRegions("Sum"), ElementsAre(3, 4, 9)) << "ascending, each once";
    EXPECT_THAT(model.listRegions("Swap"), ElementsAre(1, 2));
    // A name the file lacks gives an empty list and no error, so callers need not check the name
    // first.
    EXPECT_THAT(model.listRegions("Partition"), IsEmpty());
    EXPECT_EQ(model.fileName(), "sort.c");
}

// Names from files and command lines can hold what a terminal obeys or what reorders a line:
// the header and the note show them escaped; the model keeps them as they are.
TEST(PaneModel, TrickyNamesAreShownPrintableAndKeptAsTheyAre) {
    // The literal is split before "evil" because a hex escape takes in every hex digit that
    // follows, and the "e" would become part of \xAE. The three bytes are U+202E, which turns the
    // reading direction around.
    PaneModel model = modelOf("/* @proc \xE2\x80\xAE"
                              "evil */\nx; // @1\n/* @endproc */\n",
                              "\x1b]2;x\a.c");
    EXPECT_EQ(model.fileName(), "\x1b]2;x\a.c");
    EXPECT_EQ(model.shownFileName(), "\\x1b]2;x\\x07.c");
    model.enter("\xE2\x80\xAE"
                "evil",
                ScrollMode::Centre);
    model.at(1, ScrollMode::Centre);
    EXPECT_EQ(model.enteredProcedure(), "\xE2\x80\xAE"
                                        "evil");
    EXPECT_EQ(model.headerText(),
              "\\x1b]2;x\\x07.c" + dash + "\\u{202E}evil" + dash + "region 1, line 2");
    // The file has no such procedure, so the name comes from the caller alone; the note must
    // escape it just the same.
    model.enter("Bold\x1b[1m", ScrollMode::Centre);
    EXPECT_EQ(model.noteText(), "No procedure Bold\\x1b[1m in this file");
}

// --- What a snapshot asks of the view ----------------------------------------------------------

struct SnapshotCase {
    const char* title;
    std::vector<Operation> operations; // before the snapshot under test
    // One request sums up all operations since the last snapshot. After enter and at(3) it is
    // HighlightInView, and a following at(1) takes that back, as no highlight is left to scroll
    // to. If the enter was not yet taken, its Top still stands, as with enter and at(1); if it
    // was, the result is Keep.
    ScrollRequest scroll;
    // Independent of the scroll: a missing region or a new step position changes the header and is
    // reported, though the view stays where it is.
    bool changed;
};

void PrintTo(const SnapshotCase& input, std::ostream* output) {
    *output << input.title;
}

class PaneModelSnapshotTest : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(PaneModelSnapshotTest, AsksForTheScrollAndTheChangeSinceTheLastOne) {
    const SnapshotCase& expected = GetParam();
    PaneModel model = modelOf(fileText);
    apply(model, expected.operations);
    // Has to be asked before takeSnapshot(), which resets it. The snapshot must then carry the
    // same answer.
    EXPECT_EQ(model.hasChangesNotTaken(), expected.changed);
    const PaneSnapshot snapshot = model.takeSnapshot();
    EXPECT_EQ(snapshot.scroll, expected.scroll);
    EXPECT_EQ(snapshot.changed, expected.changed);
    EXPECT_EQ(snapshot.headerText, model.headerText());
    // Compares ranges element by element, because the snapshot and the model need not hold them in
    // the same container type.
    EXPECT_TRUE(std::ranges::equal(snapshot.highlighted, model.highlightedRanges()));
    EXPECT_EQ(snapshot.noteText, model.noteText());
    EXPECT_EQ(snapshot.fileName, model.shownFileName());
    // An assertion that stops the test, as the next check dereferences the pointer. Lines are
    // expected to be there even when nothing was entered; they are then an empty list.
    ASSERT_NE(snapshot.lines, nullptr);
    EXPECT_EQ(snapshot.lines->all(), model.shownLines());

    // Taken with no operation in between, so whatever it still asks for would be left over from
    // the first. A view that draws twice must not scroll twice.
    const PaneSnapshot next = model.takeSnapshot();
    EXPECT_EQ(next.scroll, ScrollRequest::Keep) << "a snapshot starts afresh";
    EXPECT_FALSE(next.changed);
    EXPECT_FALSE(model.hasChangesNotTaken());
}

using Scroll = ScrollRequest;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sequences, PaneModelSnapshotTest,
    ::testing::Values(
        SnapshotCase{"Nothing", {}, Scroll::Keep, false},
        SnapshotCase{"Enter", {enter("Sum")}, Scroll::Top, true},
        SnapshotCase{"Clear", {clear()}, Scroll::Top, true},
        SnapshotCase{"EnterThenARegion", {enter("Sum"), at(3)}, Scroll::HighlightInView, true},
        SnapshotCase{"ARegionAfterTheEnterWasTaken", {enter("Sum"), take(), at(3)},
                     Scroll::HighlightInView, true},
        SnapshotCase{"AMissingRegionTakesBackTheScrollToAHighlight",
                     {enter("Sum"), take(), at(3), at(1)}, Scroll::Keep, true},
        SnapshotCase{"AMissingRegionKeepsTheEntersTop", {enter("Sum"), at(1)}, Scroll::Top,
                     true},
        SnapshotCase{"TheSameRegionAgainIsAStepAllTheSame",
                     {enter("Sum"), at(3), take(), at(3)}, Scroll::HighlightInView, true},
        SnapshotCase{"AMissingRegionAloneLeavesTheScrollButIsTold",
                     {enter("Sum"), take(), at(1)}, Scroll::Keep, true},
        SnapshotCase{"EnterAfterARegion", {enter("Sum"), at(3), enter("Swap")}, Scroll::Top,
                     true},
        // A new step position alone is told, and moves nothing; the same one again is nothing.
        SnapshotCase{"ANewStepPosition", {enter("Sum"), at(3), step(2, 5), take(), step(5, 5)},
                     Scroll::Keep, true},
        SnapshotCase{"TheSameStepPositionAgain",
                     {enter("Sum"), at(3), step(2, 5), take(), step(2, 5)}, Scroll::Keep,
                     false}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

// --- Dimming -----------------------------------------------------------------------------------

struct DimmingCase {
    const char* title;
    std::vector<Operation> operations; // after dimming is turned on
    // What the snapshot tells the view, which can differ from the model's own setting: without a
    // highlight it is None although dimming stays turned on.
    Dimming shown;
};

void PrintTo(const DimmingCase& input, std::ostream* output) {
    *output << input.title;
}

class PaneModelDimmingTest : public ::testing::TestWithParam<DimmingCase> {};

// The lines outside a highlight recede while dimming is on; with nothing highlighted every line
// reads as usual. Dimming itself is no change for screen readers.
TEST_P(PaneModelDimmingTest, DimsOnlyBesideAHighlight) {
    PaneModel model = modelOf(fileText);
    // Set before the operations, so that the cases also show that entering, stepping and clearing
    // do not reset it.
    model.setDimming(Dimming::OutsideHighlight);
    EXPECT_FALSE(model.hasChangesNotTaken());
    apply(model, GetParam().operations);
    EXPECT_EQ(model.dimming(), Dimming::OutsideHighlight) << "the operations keep it";
    // This snapshot also clears the changes the operations made. Without it, the check after
    // dimming is turned off would see those and fail.
    EXPECT_EQ(model.takeSnapshot().dimming, GetParam().shown);

    model.setDimming(Dimming::None);
    EXPECT_FALSE(model.hasChangesNotTaken());
    EXPECT_EQ(model.takeSnapshot().dimming, Dimming::None);
}

// A region the procedure lacks lifts the dimming, as it drops the highlight: otherwise the whole
// procedure would recede. ARegionTakenBefore shows that dimming is given with each snapshot while
// the highlight stands, not just once like a scroll.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PaneModelDimmingTest,
    ::testing::Values(
        DimmingCase{"NothingEntered", {}, Dimming::None},
        DimmingCase{"EnteredWithoutARegion", {enter("Sum")}, Dimming::None},
        DimmingCase{"ARegion", {enter("Sum"), at(3)}, Dimming::OutsideHighlight},
        DimmingCase{"ARegionTakenBefore", {enter("Sum"), at(3), take()}, Dimming::OutsideHighlight},
        DimmingCase{"AMissingRegion", {enter("Sum"), at(3), at(1)}, Dimming::None},
        DimmingCase{"EnteredAgain", {enter("Sum"), at(3), enter("Swap")}, Dimming::None},
        DimmingCase{"Cleared", {enter("Sum"), at(3), clear()}, Dimming::None}),
    [](const auto& info) { return std::string(info.param.title); });

// A view tells new lines from the ones it has by the pointer: a region keeps them, so does
// entering the same procedure again (whose index is kept), another procedure or a clear replaces
// them, and the old lines stay whole for the view that still draws them.
TEST(PaneModel, ASnapshotKeepsItsLinesAndNewOnesComeAsANewObject) {
    PaneModel model = modelOf(fileText);
    model.enter("Sum", ScrollMode::Centre);
    // Kept to the end of the test, so that its lines can be compared with later ones and checked
    // for being unchanged.
    const PaneSnapshot entered = model.takeSnapshot();
    model.at(3, ScrollMode::Centre);
    // Compares the pointers, not the text: equal lines in a new object would fail, since a view
    // would take them for new ones.
    EXPECT_EQ(model.takeSnapshot().lines, entered.lines);

    model.clear();
    // A clear gives an empty list of lines, not a null pointer, so a view can read it without a
    // check.
    EXPECT_TRUE(model.takeSnapshot().lines->empty());
    model.enter("Sum", ScrollMode::Centre);
    const PaneSnapshot again = model.takeSnapshot();
    EXPECT_EQ(again.lines, entered.lines) << "the same procedure is not indexed twice";
    // Although the lines are the same object, entering again still asks for the top; a view must
    // not skip the scroll because the pointer did not change.
    EXPECT_EQ(again.scroll, ScrollRequest::Top);

    model.enter("Swap", ScrollMode::Centre);
    const PaneSnapshot swap = model.takeSnapshot();
    EXPECT_NE(swap.lines, entered.lines);
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(lineNumbersOf(swap.lines->all()), (std::vector<std::uint32_t>{2, 3, 4}));
    // Checked after the model has been cleared and has moved on to Swap, when a snapshot that
    // shared changeable lines with it would show 2, 3, 4 or nothing.
    EXPECT_EQ(lineNumbersOf(entered.lines->all()), sumLines) << "a taken snapshot is never changed";
}

} // namespace
} // namespace sourcepane
