// Tests of the source pane: creation, entering and highlighting, the widget, threads, lifetime.
#include "sourcepane/pane/SourcePane.h"
#include "io/BaseWriter.h"
#include "io/OsError.h"
#include "io/SourceStream.h"
#include "sourcepane/pane/SourceView.h"
#include "sourcepane/syntax/LineDecoding.h"
#include "sourcepane/syntax/PanePalette.h"
#include "toolkit/Element.h"
#include "toolkit/UiLock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PaneTestSupport.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using namespace sourcepane::testing;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The size given to the widgets under test: room for a dozen lines, so long procedures scroll.
constexpr int testWidth = 320;
constexpr int testHeight = 200;

// Lets every queued update of the widgets run, as the event loop would.
void followUpdates() {
    // Runs the events already posted to this thread and then returns. Changes to a pane reach its
    // widget through such events, so the tests check the model straight after a change but call
    // this before they look at the view.
    QCoreApplication::processEvents();
}

// Shows a widget so that it is laid out and its resizes take effect, without giving it a window
// of its own on the (offscreen) screen, which these tests never look at.
void showLaidOut(QWidget& widget) {
    // The attribute has to be set before show(), which is the call that would otherwise put a
    // window on the screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
}

// One procedure "Long" of `lineCount` shown lines: line i of the procedure (from 0) is file line
// i + 2 and is shown line i; the lines listed in `taggedLines` belong to region 7.
std::string longProcedure(int lineCount, const std::set<int>& taggedLines) {
    std::string text = "/* @proc Long */\n";
    for (int line = 0; line < lineCount; ++line) {
        text += "    step(" + std::to_string(line) + ");";
        if (taggedLines.count(line) != 0) {
            text += " // @7";
        }
        text += "\n";
    }
    return text + "/* @endproc */\n";
}

// Reduces shown lines to their line numbers in the file, in order, so that a test can compare them
// with a plain list of numbers.
std::vector<std::uint32_t> lineNumbersOf(const std::vector<ShownLine>& lines) {
    std::vector<std::uint32_t> numbers;
    for (const ShownLine& line : lines) {
        numbers.push_back(line.lineNumber);
    }
    return numbers;
}

// --- Creation ----------------------------------------------------------------------------------

struct FileCase {
    std::string file;
    std::vector<std::string> names;
    // Runs parallel to names: regions[i] belongs to names[i]. The test indexes both with one
    // index, so the two lists must have the same length.
    std::vector<std::vector<RegionNumber>> regions; // of each name, ascending
    // GoogleTest finds this friend through its argument type and prints the file's name for a
    // failing case instead of the bytes of the struct.
    friend void PrintTo(const FileCase& file, std::ostream* out) { *out << file.file; }
};

class PaneCreationTest : public ::testing::TestWithParam<FileCase> {};

// Loads a fixture without entering anything, so what is checked here comes from creation alone:
// names in file order, regions of each name, no complaint, and no entered procedure.
TEST_P(PaneCreationTest, KnowsTheFileNameProceduresAndRegions) {
    const FileCase& file = GetParam();
    const std::string path = fixturePath(file.file);
    RecordingWriter errors;
    const auto pane = paneOf(path, errors);

    EXPECT_EQ(pane->model().fileName(), path);
    EXPECT_EQ(pane->listNames(), file.names);
    // Walks the expected names, not the pane's own list. The check on listNames() does not stop
    // the test, so a missing name is also reported here through its regions.
    for (std::size_t index = 0; index < file.names.size(); ++index) {
        EXPECT_EQ(pane->listRegions(file.names[index]), file.regions[index]) << file.names[index];
    }
    EXPECT_THAT(pane->listRegions("NoSuchProcedure"), IsEmpty());
    EXPECT_EQ(errors.text(), "") << "a clean file draws no complaint";
    EXPECT_FALSE(pane->model().enteredProcedure().has_value());
    // The accessible name equals the path here because the path has nothing to escape. A name
    // holding control characters is shown escaped, as the test with the tricky file name checks.
    EXPECT_EQ(viewOf(*pane).accessibleName().toStdString(), path);
}

// Region numbers count within one procedure: in two.py both Greet and Count have a region 1. They
// may also have gaps, as Count has 1 and 3 but no 2.
INSTANTIATE_TEST_SUITE_P(Fixtures, PaneCreationTest,
                         ::testing::Values(FileCase{"two.c", {"Swap", "Sum"}, {{1, 2}, {4, 5, 6}}},
                                           FileCase{
                                               "two.py", {"Greet", "Count"}, {{1, 2}, {1, 3}}}));

TEST(PaneCreation, FromADirectoryThrowsAnOsErrorAndWritesNothing) {
    RecordingWriter errors;
    // The stream is opened outside EXPECT_THROW, so opening a directory has to succeed and the
    // OsError has to come from create().
    auto stream = io::SourceStream::open(std::string(PALIMBO_FIXTURES) + "/panes");
    EXPECT_THROW(SourcePane::create(stream, errors, PaneSetting::Desktop, 20, nullptr),
                 io::OsError);
    EXPECT_EQ(errors.text(), "");
}

TEST(PaneCreation, ComplaintsAboutTheFileReachTheErrorWriter) {
    RecordingWriter errors;
    const auto pane = paneOf(fixturePath("complaints.c"), errors);
    // A tag outside any procedure on line 1, a stray @endproc on line 5: two whole lines, in
    // file order, each naming the file as it was opened and the line.
    const std::string path = fixturePath("complaints.c");
    const std::string text = errors.text();
    // Together the next three checks fix the layout of the output: the first complaint starts the
    // text, the second starts right after a newline, and two newlines in all leave no room for a
    // third complete line.
    EXPECT_TRUE(text.starts_with(path + ":1: ")) << text;
    EXPECT_NE(text.find("\n" + path + ":5: "), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    // What could be loaded still is.
    EXPECT_THAT(pane->listNames(), ElementsAre("Good"));
    EXPECT_THAT(pane->listRegions("Good"), ElementsAre(1));
}

TEST(PaneCreation, RefusesAnExtraElementAndANaturalHeightBelowOneLine) {
    RecordingWriter errors;
    // A plain widget wrapped as an element, there just to give create() a non-null last argument.
    // It is a local variable, so it outlives both calls.
    toolkit::Element extra(new QWidget, toolkit::Element::Ownership::Owned);
    auto stream = io::SourceStream::open(fixturePath("two.c"));
    EXPECT_THROW(SourcePane::create(stream, errors, PaneSetting::Desktop, 20, &extra),
                 std::invalid_argument);
    // The last argument is null again, so only the height of 0 is left to cause this refusal.
    EXPECT_THROW(SourcePane::create(stream, errors, PaneSetting::Desktop, 0, nullptr),
                 std::invalid_argument);
}

TEST(PaneCreation, NaturalSizeIsTheGivenNumberOfLinesAndEightyColumns) {
    const auto tall = paneOf(fixturePath("two.c"));
    RecordingWriter errors;
    // The same file with a natural height of 5 lines. The other pane takes the helper's default,
    // which has to be 20 for the difference below to come out as 15 lines.
    const auto short_ = paneOf(fixturePath("two.c"), errors, 5);
    const SourceView& view = viewOf(*tall);
    const QFontMetrics metrics(view.font());
    const int line = view.lineHeight();
    EXPECT_GE(line, metrics.lineSpacing()) << "a line holds its font's line spacing at least";

    // Subtracting the two hints cancels whatever height does not depend on the number of lines,
    // which leaves exactly 20 - 5 = 15 line heights.
    EXPECT_EQ(view.sizeHint().height() - short_->widget()->sizeHint().height(), 15 * line);
    EXPECT_GE(view.sizeHint().height(), 20 * line);
    // Whatever the view adds around its 20 lines must stay below one more line plus 20 pixels. The
    // width is bounded in the same way, from 80 up to less than 100 digit widths.
    EXPECT_LT(view.sizeHint().height(), 21 * line + 20);
    EXPECT_GE(view.sizeHint().width(), 80 * metrics.horizontalAdvance(QLatin1Char('0')));
    EXPECT_LT(view.sizeHint().width(), 100 * metrics.horizontalAdvance(QLatin1Char('0')));
}

// --- Entering and clearing ---------------------------------------------------------------------

struct EnterCase {
    std::string file;
    std::string procedure;
    // Numbers as they stand in the file, not indexes into the shown lines. Their count is also the
    // number of lines the view must show.
    std::vector<std::uint32_t> lineNumbers;
    std::string firstLineText; // a part of the first shown line
    friend void PrintTo(const EnterCase& entered, std::ostream* out) {
        *out << entered.file << " " << entered.procedure;
    }
};

class PaneEnterTest : public ::testing::TestWithParam<EnterCase> {};

TEST_P(PaneEnterTest, ShowsThatProcedureAloneWithTheFilesLineNumbers) {
    const EnterCase& entered = GetParam();
    const auto pane = paneOf(fixturePath(entered.file));
    // Another procedure first, so that enter is seen to replace it.
    pane->enter(pane->listNames().back() == entered.procedure ? pane->listNames().front()
                                                              : pane->listNames().back(),
                ScrollMode::Centre);
    // The call under test. The procedure entered before it is a different one, so lines left over
    // from it would show up in the comparisons below.
    pane->enter(entered.procedure, ScrollMode::Centre);

    EXPECT_EQ(pane->model().enteredProcedure(), entered.procedure);
    EXPECT_FALSE(pane->model().enteredProcedureIsMissing());
    EXPECT_EQ(lineNumbersOf(pane->model().shownLines()), entered.lineNumbers);
    EXPECT_EQ(pane->model().shownLines(), pane->model().source().shownLines(entered.procedure));
    // Stops the test here when there are no lines, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(pane->model().shownLines().empty());
    EXPECT_THAT(pane->model().shownLines().front().text, HasSubstr(entered.firstLineText));

    // Up to here only the model was checked. The widget takes over the new lines when its queued
    // update runs.
    followUpdates();
    const SourceView& view = viewOf(*pane);
    // Must be an ASSERT: the loop below runs to the view's line count and uses it to index the
    // expected numbers, so a longer view would read past their end.
    ASSERT_EQ(view.lineCount(), static_cast<int>(entered.lineNumbers.size()));
    for (int index = 0; index < view.lineCount(); ++index) {
        EXPECT_EQ(view.lineNumber(index), entered.lineNumbers[index]);
    }
    EXPECT_THAT(view.lineText(0).toStdString(), HasSubstr(entered.firstLineText));
    EXPECT_TRUE(view.noteText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PaneEnterTest,
    ::testing::Values(EnterCase{"two.c", "Swap", {5, 6, 7, 8, 9}, "static void swap"},
                      EnterCase{"two.c", "Sum", {13, 14, 15, 16, 17, 18, 19}, "static int sum"},
                      EnterCase{"two.py", "Greet", {4, 5, 6, 7}, "def greet(name):"},
                      EnterCase{"two.py", "Count", {11, 12, 13, 14, 15}, "def count(limit):"}));

// Counts the pixels of one colour in a region of an image.
int pixelsOfColour(const QImage& image, const QColor& colour, const QRect& region) {
    int count = 0;
    // QColor::rgb() gives an opaque value and the comparison is exact, so pixels blended at the
    // edges of glyphs do not count as the wanted colour.
    const QRgb wanted = colour.rgb();
    // Clipping to the image keeps pixel() within range. right() and bottom() of a QRect are the
    // last pixels inside it, hence the <= in the loops, and an empty intersection gives no
    // iterations and a count of 0.
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += image.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}

// The pixels of the text area's first line that are not its background.
int inkInFirstLine(SourceView& view) {
    // Grabs the viewport, not the whole view, so scroll bars and frame are not in the image and
    // coordinates start at the text area's corner.
    const QImage image = view.viewport()->grab().toImage();
    const int lineSpacing = QFontMetrics(view.font()).lineSpacing();
    // Covers x from 60 to 209. The view must be at least that wide, since the subtraction below
    // uses the full area of the rectangle and pixels outside the image would count as ink. The
    // caller resizes to 320 first.
    const QRect firstLine(60, 2, 150, lineSpacing + 2);
    // With a line spacing of 15 the area is 150 * 17 = 2550 pixels. If all of them have the base
    // colour the result is 0, and each pixel drawn over adds one.
    return firstLine.width() * firstLine.height() -
           pixelsOfColour(image, view.palette().color(QPalette::Base), firstLine);
}

TEST(PaneEnter, AProcedureTheFileLacksShowsAnEmptyPaneWithANote) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    view.resize(testWidth, testHeight);
    // Gives the pane lines and a highlight first, so that entering a missing procedure is seen to
    // remove both.
    pane->enter("Swap", ScrollMode::Centre);
    pane->at(2, ScrollMode::Centre);
    pane->enter("Partition", ScrollMode::Centre);

    // The name asked for is kept even though the file lacks it. Together with the missing flag it
    // tells this state apart from a cleared pane, and it supplies the name in the note.
    EXPECT_EQ(pane->model().enteredProcedure(), "Partition");
    EXPECT_TRUE(pane->model().enteredProcedureIsMissing());
    EXPECT_THAT(pane->model().shownLines(), IsEmpty());
    EXPECT_THAT(pane->model().highlightedLines(), IsEmpty());

    followUpdates();
    EXPECT_EQ(view.lineCount(), 0);
    EXPECT_EQ(view.noteText().toStdString(), "No procedure Partition in this file");
    EXPECT_GT(inkInFirstLine(view), 0) << "the note is drawn";

    // Measures the same strip without the note. A count of 0 here shows that the ink counted above
    // came from the note and not from something the pane draws anyway.
    pane->clear();
    followUpdates();
    EXPECT_TRUE(view.noteText().isEmpty());
    EXPECT_EQ(inkInFirstLine(view), 0) << "a cleared pane is blank";
}

TEST(PaneClear, EmptiesThePane) {
    const auto pane = paneOf(fixturePath("two.c"));
    pane->enter("Sum", ScrollMode::Centre);
    pane->at(4, ScrollMode::Centre);
    // Brings the lines and the highlight into the widget before clearing, so that the widget has
    // something to lose as well.
    followUpdates();
    pane->clear();

    EXPECT_FALSE(pane->model().enteredProcedure().has_value());
    EXPECT_FALSE(pane->model().enteredProcedureIsMissing());
    EXPECT_THAT(pane->model().shownLines(), IsEmpty());
    EXPECT_THAT(pane->model().highlightedLines(), IsEmpty());
    EXPECT_FALSE(pane->model().highlightedRegion().has_value());

    followUpdates();
    EXPECT_EQ(viewOf(*pane).lineCount(), 0);
    EXPECT_THAT(viewOf(*pane).highlightedLines(), IsEmpty());
    // What the file knows is untouched.
    EXPECT_THAT(pane->listNames(), ElementsAre("Swap", "Sum"));
}

// --- Highlighting ------------------------------------------------------------------------------

struct AtCase {
    // Also serves as the suffix of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    std::string description;
    std::string file;
    std::string procedure;
    RegionNumber region;
    std::vector<std::size_t> highlightedLines;
    friend void PrintTo(const AtCase& step, std::ostream* out) { *out << step.description; }
};

class PaneAtTest : public ::testing::TestWithParam<AtCase> {};

TEST_P(PaneAtTest, HighlightsEveryLineOfTheRegionInTheEnteredProcedure) {
    const AtCase& step = GetParam();
    const auto pane = paneOf(fixturePath(step.file));
    pane->enter(step.procedure, ScrollMode::Centre);
    pane->at(step.region, ScrollMode::Centre);

    EXPECT_THAT(pane->model().highlightedLines(), ElementsAreArray(step.highlightedLines));
    // A region without lines in the entered procedure is not remembered as highlighted, so an
    // empty list of lines goes with no region at all.
    const std::optional<RegionNumber> expectedRegion =
        step.highlightedLines.empty() ? std::nullopt : std::optional(step.region);
    EXPECT_EQ(pane->model().highlightedRegion(), expectedRegion);
    followUpdates();
    EXPECT_THAT(viewOf(*pane).highlightedLines(), ElementsAreArray(step.highlightedLines));
}

// The last three cases expect nothing for different reasons: the region belongs to another
// procedure of the file, no procedure has it, or the entered procedure itself is missing.
INSTANTIATE_TEST_SUITE_P(Fixtures, PaneAtTest,
                         ::testing::Values(AtCase{"OneLine", "two.c", "Swap", 1, {1}},
                                           AtCase{"TwoAdjacentLines", "two.c", "Swap", 2, {2, 3}},
                                           AtCase{"LinesApart", "two.c", "Sum", 4, {1, 5}},
                                           AtCase{"PythonLines", "two.py", "Count", 1, {2, 3}},
                                           AtCase{
                                               "RegionOfAnotherProcedure", "two.c", "Sum", 1, {}},
                                           AtCase{"RegionNowhere", "two.py", "Greet", 9, {}},
                                           AtCase{"MissingProcedure", "two.c", "Partition", 1, {}}),
                         [](const auto& info) { return info.param.description; });

TEST(PaneAt, ReplacesThePreviousHighlightAndAMissingRegionLeavesNone) {
    const auto pane = paneOf(fixturePath("two.c"));
    pane->enter("Sum", ScrollMode::Centre);
    pane->at(4, ScrollMode::Centre);
    pane->at(5, ScrollMode::Centre);
    EXPECT_THAT(pane->model().highlightedLines(), ElementsAre(2));
    EXPECT_EQ(pane->model().highlightedRegion(), 5u);

    // An unknown region still drops the highlight of region 5. Only the scroll position survives
    // such a call, which a scrolling test checks.
    pane->at(99, ScrollMode::Centre);
    EXPECT_THAT(pane->model().highlightedLines(), IsEmpty());
    EXPECT_FALSE(pane->model().highlightedRegion().has_value());
    followUpdates();
    EXPECT_THAT(viewOf(*pane).highlightedLines(), IsEmpty());
}

TEST(PaneAt, TheHighlightStaysUntilTheNextEnter) {
    const auto pane = paneOf(fixturePath("two.c"));
    pane->enter("Sum", ScrollMode::Centre);
    pane->at(6, ScrollMode::Centre);
    followUpdates();
    EXPECT_THAT(pane->model().highlightedLines(), ElementsAre(3));

    // Enters the same procedure again on purpose: enter() must not skip its work because the name
    // is unchanged, since the highlight has to go.
    pane->enter("Sum", ScrollMode::Centre);
    EXPECT_THAT(pane->model().highlightedLines(), IsEmpty());
    followUpdates();
    EXPECT_THAT(viewOf(*pane).highlightedLines(), IsEmpty());
}

TEST(PaneAt, WithNothingEnteredHighlightsNothing) {
    const auto pane = paneOf(fixturePath("two.c"));
    // With no procedure there are no lines to search, so the call has to pass quietly and leave
    // the state empty.
    pane->at(1, ScrollMode::Centre);
    EXPECT_THAT(pane->model().highlightedLines(), IsEmpty());
    EXPECT_FALSE(pane->model().highlightedRegion().has_value());
}

TEST(PaneAt, TheHighlightIsDrawnInThePanesHighlightColour) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    view.resize(testWidth, testHeight);
    // Takes the colour from the view's own palette, so the test does not depend on the colours of
    // the platform's style.
    const QColor highlight = paneColoursFor(view.palette()).highlight;
    // Runs the queued update before grabbing, since otherwise the image would still show the state
    // before the last enter() or at().
    const auto highlightedPixels = [&] {
        followUpdates();
        const QImage image = view.grab().toImage();
        return pixelsOfColour(image, highlight, image.rect());
    };

    pane->enter("Sum", ScrollMode::Centre);
    // The baseline: before any region is asked for, the colour appears nowhere in the view, so
    // pixels counted later belong to the highlight.
    EXPECT_EQ(highlightedPixels(), 0);
    pane->at(4, ScrollMode::Centre);
    const int twoLines = highlightedPixels();
    EXPECT_GT(twoLines, 0);
    pane->at(5, ScrollMode::Centre);
    const int oneLine = highlightedPixels();
    EXPECT_GT(oneLine, 0);
    // Region 5 covers one line and region 4 two, so the coloured area must shrink. A highlight
    // that was added to the old one would make it grow.
    EXPECT_LT(oneLine, twoLines);
    pane->at(99, ScrollMode::Centre);
    EXPECT_EQ(highlightedPixels(), 0);
}

TEST(PaneAt, TheRegionObserverSeesEveryRegionAskedForAndNothingElse) {
    const auto pane = paneOf(fixturePath("two.c"));
    std::vector<RegionNumber> asked;
    // The observer is told of the request, not of its outcome: 1 arrives with nothing entered and
    // 99 although no line has it, while enter() and clear() add nothing.
    pane->setRegionObserver([&asked](RegionNumber region) { asked.push_back(region); });
    pane->at(1, ScrollMode::Centre); // nothing entered yet
    pane->enter("Swap", ScrollMode::Centre);
    pane->at(2, ScrollMode::Centre);
    pane->at(99, ScrollMode::Centre); // a region the file lacks
    pane->clear();
    EXPECT_THAT(asked, ElementsAre(1, 2, 99));

    // An empty observer switches the reports off, and at() has to go on working without one.
    pane->setRegionObserver({});
    pane->at(1, ScrollMode::Centre);
    EXPECT_THAT(asked, ElementsAre(1, 2, 99));
}

// --- Scrolling ---------------------------------------------------------------------------------

// A shown, laid-out pane over one long procedure.
class PaneScrollTest : public ::testing::Test {
protected:
    // The view gets its size and is laid out before the procedure is entered, so the number of
    // visible lines is settled when a test asks for a region.
    void open(int lineCount, const std::set<int>& taggedLines) {
        file_.emplace("long.c", longProcedure(lineCount, taggedLines));
        pane_ = paneOf(file_->path());
        view().resize(testWidth, testHeight);
        showLaidOut(view());
        pane_->enter("Long", ScrollMode::Centre);
        followUpdates();
    }
    SourceView& view() { return viewOf(*pane_); }
    bool lineIsVisible(int index) {
        return view().firstVisibleLine() <= index &&
               index < view().firstVisibleLine() + view().visibleLineCount();
    }

    // Declared before pane_, so the pane is destroyed first and the file object is still there for
    // as long as the pane lives.
    std::optional<TemporaryFile> file_;
    std::unique_ptr<SourcePane> pane_;
};

TEST_F(PaneScrollTest, ARegionFarDownIsCentredWhenItFits) {
    open(400, {250, 251});
    const int capacity = view().visibleLineCount();
    // Makes sure that the two-line region fits with room to spare. Otherwise the rule for regions
    // taller than the pane would apply and the formula below would not hold.
    ASSERT_GT(capacity, 4);
    ASSERT_EQ(view().firstVisibleLine(), 0);

    pane_->at(7, ScrollMode::Centre);
    followUpdates();
    EXPECT_TRUE(lineIsVisible(250));
    EXPECT_TRUE(lineIsVisible(251));
    // The lines left over after the two of the region are halved, rounding down. With a capacity
    // of 12, (12 - 2) / 2 = 5 lines go above and the first visible line is 245; with 11, 4 go
    // above and it is 246.
    EXPECT_EQ(view().firstVisibleLine(), 250 - (capacity - 2) / 2);
}

TEST_F(PaneScrollTest, ARegionTallerThanThePaneStartsAtTheTop) {
    open(400, {100, 300});
    ASSERT_LT(view().visibleLineCount(), 201);

    pane_->at(7, ScrollMode::Centre);
    followUpdates();
    // Centring would push the start of the region out of view, so its first line goes to the top
    // instead.
    EXPECT_EQ(view().firstVisibleLine(), 100);
}

TEST_F(PaneScrollTest, ARegionNearEitherEndIsScrolledAsFarAsTheLinesAllow) {
    open(400, {398});
    pane_->at(7, ScrollMode::Centre);
    followUpdates();
    EXPECT_TRUE(lineIsVisible(398));
    EXPECT_EQ(view().firstVisibleLine(), 400 - view().visibleLineCount());

    pane_->enter("Long", ScrollMode::Centre);
    followUpdates();
    EXPECT_EQ(view().firstVisibleLine(), 0) << "enter starts at the procedure's first line";
}

TEST_F(PaneScrollTest, AMissingRegionLeavesTheScrollPositionAlone) {
    open(400, {250});
    pane_->at(7, ScrollMode::Centre);
    followUpdates();
    const int first = view().firstVisibleLine();
    // No line carries region 8, so the highlight goes but there is nothing to scroll to, and the
    // reader's place is kept.
    pane_->at(8, ScrollMode::Centre);
    followUpdates();
    EXPECT_EQ(view().firstVisibleLine(), first);
}

TEST(PaneScroll, ARegionShownBeforeThePaneIsLaidOutIsInViewOnceItIs) {
    // At start-up the panes are entered and stepped before their window has its size.
    TemporaryFile file("early.c", longProcedure(400, {300}));
    const auto pane = paneOf(file.path());
    pane->enter("Long", ScrollMode::Centre);
    pane->at(7, ScrollMode::Centre);
    // Runs the update while the view has neither its size nor a layout. The scrolling done now
    // cannot be final, so the view has to bring the region into sight again once it is laid out.
    followUpdates();
    SourceView& view = viewOf(*pane);
    view.resize(testWidth, testHeight);
    showLaidOut(view);
    followUpdates();
    const int first = view.firstVisibleLine();
    EXPECT_LE(first, 300);
    EXPECT_LT(300, first + view.visibleLineCount());
}

TEST(PaneScroll, LongLinesScrollSidewaysInsteadOfWrapping) {
    TemporaryFile file("wide.c", "/* @proc Wide */\nint wide = " + std::string(300, '1') +
                                     "; // @1\n/* @endproc */\n");
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.resize(testWidth, testHeight);
    showLaidOut(view);
    pane->enter("Wide", ScrollMode::Centre);
    followUpdates();
    // One line in the view although the text is far wider than 320 pixels; a scroll bar with a
    // maximum above 0 shows that the rest is reached sideways.
    EXPECT_EQ(view.lineCount(), 1);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

// --- Text --------------------------------------------------------------------------------------

struct DecodeCase {
    std::string description;
    // The line as raw bytes from the file, which need not be valid UTF-8 and may contain a NUL.
    std::string bytes;
    QString shown;
    friend void PrintTo(const DecodeCase& line, std::ostream* out) { *out << line.description; }
};

class DecodeShownLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeShownLineTest, DecodesUtf8AndExpandsTabs) {
    // Compares as UTF-32, where a character outside the basic plane is one element and not a
    // surrogate pair.
    EXPECT_EQ(decodeShownLine(GetParam().bytes).toStdU32String(),
              GetParam().shown.toStdU32String());
}

// What a tab expands to at a tab stop when the stops are 8 columns apart, as they are in the table
// below.
const QString eightSpaces(8, QLatin1Char(' '));
const QChar replacement(0xfffd);

// A tab fills up to the next multiple of 8: after "ab" it gives 6 spaces, after 8 characters
// another 8. Columns count decoded characters, so a two-byte or four-byte character takes one.
// Each invalid byte becomes its own U+FFFD, and control characters become their picture at 0x2400
// plus the code, as 0x0d gives 0x240d. The NUL case passes a length because the literal would
// otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeShownLineTest,
    ::testing::Values(
        DecodeCase{"Empty", "", ""}, DecodeCase{"Plain", "int x;", "int x;"},
        DecodeCase{"LeadingTab", "\tx", eightSpaces + "x"},
        DecodeCase{"TabAfterText", "ab\tc", "ab" + QString(6, ' ') + "c"},
        DecodeCase{"TabAtAStop", "12345678\tx", "12345678" + eightSpaces + "x"},
        DecodeCase{"TwoTabs", "a\t\tb", "a" + QString(7, ' ') + eightSpaces + "b"},
        DecodeCase{"WideCharacterIsOneColumn", "\xc3\xa9\tx",
                   QString::fromUtf8("\xc3\xa9") + QString(7, ' ') + "x"},
        DecodeCase{"AstralCharacterIsOneColumn", "\xf0\x9f\x98\x80\tx",
                   QString::fromUtf8("\xf0\x9f\x98\x80") + QString(7, ' ') + "x"},
        DecodeCase{"InvalidByte", "caf\xe9", "caf" + QString(replacement)},
        DecodeCase{"InvalidByteBeforeTab", "\xff\tx", QString(replacement) + QString(7, ' ') + "x"},
        DecodeCase{"EveryByteOfATruncatedSequence", "ab\xe2\x82", "ab" + QString(2, replacement)},
        DecodeCase{"CarriageReturnIsVisible", "a\rb", "a" + QString(QChar(0x240d)) + "b"},
        DecodeCase{"FormFeedIsVisible", "a\fb", "a" + QString(QChar(0x240c)) + "b"},
        DecodeCase{"NulIsVisible", std::string("a\0b", 3), "a" + QString(QChar(0x2400)) + "b"}),
    [](const auto& info) { return info.param.description; });

TEST(PaneText, TheWidgetShowsTabsExpandedAndInvalidBytesReplaced) {
    const auto pane = paneOf(fixturePath("two.c"));
    pane->enter("Sum", ScrollMode::Centre);
    followUpdates();
    EXPECT_TRUE(viewOf(*pane).lineText(1).startsWith(eightSpaces + "int total = 0;"));

    const auto python = paneOf(fixturePath("two.py"));
    python->enter("Greet", ScrollMode::Centre);
    followUpdates();
    // The model still holds the raw byte 0xe9, and the replacement character appears only in the
    // view's text. Decoding therefore belongs to the way into the widget and does not alter what
    // was loaded.
    EXPECT_THAT(python->model().shownLines().at(3).text, HasSubstr("caf\xe9"));
    EXPECT_TRUE(viewOf(*python).lineText(3).contains("caf" + QString(replacement)));
}

// The file's EditorConfig sets its tab stops; the columns count what the pane shows, so two
// invalid bytes (two U+FFFD) take two.
TEST(PaneText, TabsFollowTheFilesEditorConfig) {
    const testsupport::TemporaryFolder folder("tabs");
    // The root setting stops the search for further settings in the folders above, so the result
    // does not depend on where the temporary folder lies. The unnamed stream is closed at the end
    // of the statement, so the file is complete before the pane is made.
    std::ofstream(folder / ".editorconfig") << "root = true\n[*.c]\ntab_width = 4\n";
    const std::string path = (folder / "four.c").string();
    std::ofstream(path, std::ios::binary)
        << "/* @proc Four */\n\tint x; // @1\n\xe2\x82\tx;\n/* @endproc */\n";
    const auto pane = paneOf(path);
    pane->enter("Four", ScrollMode::Centre);
    followUpdates();
    ASSERT_EQ(viewOf(*pane).lineCount(), 2);
    // The comparison is exact, so it also shows that the region tag and the space before it are
    // not part of the shown text.
    EXPECT_EQ(viewOf(*pane).lineText(0), "    int x;");
    // The two replacement characters fill columns 0 and 1, and the tab needs just 2 spaces to
    // reach the stop at column 4.
    EXPECT_EQ(viewOf(*pane).lineText(1), QString(2, replacement) + "  x;");
    EXPECT_EQ(pane->model().tabWidth(), 4);
}

TEST(PaneText, ALastLineWithoutANewlineIsShownWhole) {
    // Has neither a final newline nor an @endproc, so the end of the file has to close both the
    // line and the procedure, and the tag on that line must still count.
    TemporaryFile file("tail.c", "/* @proc Tail */\nint tail(void) { return 1; } // @1");
    const auto pane = paneOf(file.path());
    pane->enter("Tail", ScrollMode::Centre);
    pane->at(1, ScrollMode::Centre);
    followUpdates();
    ASSERT_EQ(viewOf(*pane).lineCount(), 1);
    EXPECT_THAT(viewOf(*pane).lineText(0).toStdString(), HasSubstr("int tail(void) { return 1; }"));
    EXPECT_THAT(pane->model().highlightedLines(), ElementsAre(0));
}

TEST(PaneText, AVeryLongLineIsCutBeforeItReachesTheWidget) {
    TemporaryFile file("huge.c", "/* @proc Huge */\nint huge = " + std::string(50000, '1') + ";\n");
    const auto pane = paneOf(file.path());
    pane->enter("Huge", ScrollMode::Centre);
    followUpdates();
    ASSERT_EQ(viewOf(*pane).lineCount(), 1);
    // The expected text is the first shownLineCutBytes bytes followed by the mark. The line is
    // 50012 bytes long and has to stay longer than that limit, or nothing would be cut. It is
    // plain ASCII, so a cut at any byte cannot split a character.
    const std::string cut = ("int huge = " + std::string(50000, '1')).substr(0, shownLineCutBytes);
    EXPECT_EQ(viewOf(*pane).lineText(0), QString::fromUtf8(cut + std::string(shownLineCutMark)));
}

// A file named with an escape sequence, holding bidirectional controls: the pane tells of them
// first, under the file's name, and shows names and lines printable; the bytes stay as they are.
TEST(PaneText, ATrickyNameAndLineAreShownPrintableAndTheNoticeComesFirst) {
    const std::string rawName = "tricky\x1b]2;x\x07.c";
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the "e" of "evil" would become part of \xAE.
    const std::string evil = "\xE2\x80\xAE"
                             "evil";
    TemporaryFile file(rawName,
                       "int x; // @3\n/* @proc " + evil + " */\nok \xE2\x81\xA6 x; // @1\n");
    std::string shownPath = file.path();
    // Only the file's own name is replaced, by its escaped form; the folder part of the path stays
    // as it is.
    shownPath.replace(shownPath.find(rawName), rawName.size(), "tricky\\x1b]2;x\\x07.c");
    RecordingWriter errors;
    const auto pane = paneOf(file.path(), errors);
    EXPECT_EQ(errors.text(), shownPath + ":2: holds bidirectional control characters\n" +
                                 shownPath + ":1: region tag @3 outside any procedure; ignored\n");
    EXPECT_EQ(pane->model().fileName(), file.path());
    EXPECT_THAT(pane->listNames(), ElementsAre(evil));

    // Procedures are looked up by their raw bytes, as listNames() returns them. The escaped form
    // is for display only.
    pane->enter(evil, ScrollMode::Centre);
    pane->at(1, ScrollMode::Centre);
    followUpdates();
    const SourceView& view = viewOf(*pane);
    const std::string header = shownPath + " \u2014 \\u{202E}evil \u2014 region 1, line 3";
    EXPECT_EQ(pane->model().headerText(), header);
    EXPECT_EQ(view.headerText().toStdString(), header);
    EXPECT_EQ(view.accessibleName().toStdString(), shownPath);
    ASSERT_EQ(view.lineCount(), 1);
    EXPECT_EQ(view.lineText(0).toStdString(), "ok \\u{2066} x;");

    pane->clear();
    // The name comes from the caller and not from the file, and it too must be escaped before it
    // appears in the note.
    pane->enter("Bold\x1b[1m", ScrollMode::Centre);
    followUpdates();
    EXPECT_EQ(view.noteText().toStdString(), "No procedure Bold\\x1b[1m in this file");
}

// --- Threads and coalescing --------------------------------------------------------------------

TEST(PaneThreads, EnterAndAtFromAnotherThreadChangeTheStateAtOnceAndTheWidgetFollows) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    std::thread timer([&pane] {
        // The pane may be changed from a thread other than the GUI thread as long as the UI lock
        // is held. Joining the thread afterwards makes its changes visible to the checks, which
        // read the model without the lock.
        std::scoped_lock lock(toolkit::uiLock());
        pane->enter("Sum", ScrollMode::Centre);
        pane->at(4, ScrollMode::Centre);
    });
    timer.join();

    EXPECT_EQ(pane->model().enteredProcedure(), "Sum");
    EXPECT_THAT(pane->model().highlightedLines(), ElementsAre(1, 5));
    // join() does not process events, so the update queued by the other thread is still waiting at
    // this point.
    EXPECT_EQ(view.lineCount(), 0) << "the widget follows only on the GUI thread";

    followUpdates();
    EXPECT_EQ(view.lineCount(), 7);
    EXPECT_THAT(view.highlightedLines(), ElementsAre(1, 5));

    // A second round after the first update was delivered, to show that a later change from
    // another thread queues an update again.
    std::thread again([&pane] {
        std::scoped_lock lock(toolkit::uiLock());
        pane->at(6, ScrollMode::Centre);
    });
    again.join();
    followUpdates();
    EXPECT_THAT(view.highlightedLines(), ElementsAre(3));
}

// Counts the queued calls delivered to one object.
class QueuedCallCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt delivers a queued call to an object as an event of type MetaCall.
        if (event->type() == QEvent::MetaCall) {
            ++count;
        }
        // Passes the event on. Returning true would swallow it, and the view would never take over
        // the change that is being counted.
        return false;
    }
    int count = 0;
};

TEST(PaneThreads, ABurstOfChangesCostsOneRedraw) {
    const auto pane = paneOf(fixturePath("two.c"));
    QueuedCallCounter counter;
    // Installed before the first change so that no queued call is missed. The counter is destroyed
    // before the pane, and Qt then drops it from the widget's filters by itself.
    pane->widget()->installEventFilter(&counter);

    pane->enter("Sum", ScrollMode::Centre);
    for (RegionNumber region : {4u, 5u, 6u, 4u, 5u}) {
        pane->at(region, ScrollMode::Centre);
    }
    followUpdates();
    EXPECT_EQ(counter.count, 1);
    EXPECT_THAT(viewOf(*pane).highlightedLines(), ElementsAre(2)) << "the last change is shown";

    pane->at(6, ScrollMode::Centre);
    followUpdates();
    // Once the update has run, the next change must queue a new one. If the pane went on believing
    // that one was pending, the widget would stay at the old state.
    EXPECT_EQ(counter.count, 2) << "a change after the redraw queues another";
    EXPECT_THAT(viewOf(*pane).highlightedLines(), ElementsAre(3));
}

// --- Lifetime ----------------------------------------------------------------------------------

TEST(PaneLifetime, APaneDestroyedWhileARedrawIsQueuedIsLeftAlone) {
    auto pane = paneOf(fixturePath("two.c"));
    // A QPointer turns null when its object is deleted, so it can be checked after the pane is
    // gone, where a plain pointer would dangle.
    QPointer<QWidget> view = pane->widget();
    std::thread timer([&pane] {
        std::scoped_lock lock(toolkit::uiLock());
        pane->enter("Swap", ScrollMode::Centre);
        pane->at(2, ScrollMode::Centre);
    });
    timer.join();
    // The redraw queued by the thread has not run yet. Nothing it refers to may be used once the
    // pane is gone, which the call of followUpdates() below puts to the test.
    pane.reset();
    EXPECT_TRUE(view.isNull()) << "the pane deletes its widget";
    followUpdates();

    // The same with the change made on the GUI thread. There is nothing left to compare
    // afterwards; the test passes if running the events does no harm.
    auto other = paneOf(fixturePath("two.c"));
    other->enter("Sum", ScrollMode::Centre);
    other.reset();
    followUpdates();
}

TEST(PaneLifetime, APaneWhoseWidgetQtDeletedStillKeepsItsState) {
    const auto pane = paneOf(fixturePath("two.c"));
    auto* window = new QWidget;
    // The window becomes the parent of the widget and with that its owner in Qt, so deleting the
    // window deletes the widget while the pane lives on, here with an update still queued.
    pane->widget()->setParent(window);
    pane->enter("Swap", ScrollMode::Centre);
    delete window; // the views window going first, with its children
    followUpdates();

    // The pane has to notice the deletion and report null instead of keeping a dangling pointer.
    EXPECT_EQ(pane->widget(), nullptr);
    // Without a widget, enter() and at() must still update the model, and there must be no attempt
    // to redraw.
    pane->enter("Sum", ScrollMode::Centre);
    pane->at(4, ScrollMode::Centre);
    followUpdates();
    EXPECT_THAT(pane->model().highlightedLines(), ElementsAre(1, 5));
}

} // namespace
} // namespace sourcepane
