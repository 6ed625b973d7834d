// Tests of how a pane reads: its header, syntax colours in the widget, palettes, zoom, and what
// assistive technology is told.
#include "io/BaseWriter.h"
#include "io/SourceStream.h"
#include "sourcepane/pane/SourcePane.h"
#include "sourcepane/pane/SourceView.h"
#include "sourcepane/pane/Zoom.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/PanePalette.h"
#include "toolkit/UiLock.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PaneTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using namespace sourcepane::testing;

using ::testing::Contains;
using ::testing::Each;
using ::testing::Field;
using ::testing::Gt;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs what is queued for the calling thread. A pane's model changes at once, but its widget
// catches up on a queued call, so a test reads the widget after this and not straight after a
// step.
void followUpdates() {
    QCoreApplication::processEvents();
}

// Lets the widget follow the pane and waits for the background colouring of its lines.
bool followAndWaitForSyntax(SourceView& view) {
    followUpdates();
    // qWaitFor handles events between polls, so spans found in the background can reach the view
    // while this waits. It returns false after ten seconds, which is why callers wrap the result
    // in ASSERT_TRUE: going on would read a half-coloured view.
    return QTest::qWaitFor([&view] { return !view.syntaxIsPending(); }, 10000);
}

// One procedure `name` of `lineCount` copies of `line`.
std::string procedureOf(const std::string& name, int lineCount, const std::string& line) {
    std::string text = "/* @proc " + name + " */\n";
    for (int index = 0; index < lineCount; ++index) {
        text += line + "\n";
    }
    return text + "/* @endproc */\n";
}

// --- Header ------------------------------------------------------------------------------------

const std::string dash = " \u2014 ";

// A state of the pane, reached by running `steps` on a fresh pane of the fixture `file`, and the
// header it must give. The description doubles as the test's name, so it has to be unique in the
// suite and made of letters and digits.
struct HeaderCase {
    std::string description;
    std::string file;
    std::function<void(SourcePane&)> steps;
    std::string afterFileName; // the header is the file's path followed by this
    // Found by GoogleTest through argument-dependent lookup when it prints a parameter. A failure
    // then names the case instead of dumping the struct's bytes.
    friend void PrintTo(const HeaderCase& header, std::ostream* out) { *out << header.description; }
};

class PaneHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PaneHeaderTest, SaysTheFileProcedureAndRegionInPaneWidgetAndDescription) {
    const HeaderCase& header = GetParam();
    const std::string path = fixturePath(header.file);
    const auto pane = paneOf(path);
    header.steps(*pane);
    const std::string expected = path + header.afterFileName;

    // The model is asked before events are handled: its header is right as soon as the steps
    // return. The widget's copies are compared after followUpdates, because they are set on the
    // queued update.
    EXPECT_EQ(pane->model().headerText(), expected);
    followUpdates();
    SourceView& view = viewOf(*pane);
    EXPECT_EQ(view.headerText().toStdString(), expected);
    EXPECT_EQ(view.accessibleDescription().toStdString(), expected);
    EXPECT_EQ(view.accessibleName().toStdString(), path) << "the name stays the file's";
}

INSTANTIATE_TEST_SUITE_P(
    States, PaneHeaderTest,
    ::testing::Values(HeaderCase{"NothingEntered", "two.c", [](SourcePane&) {}, ""},
                      HeaderCase{"Entered", "two.c",
                                 [](SourcePane& pane) { pane.enter("Sum", ScrollMode::Centre); },
                                 dash + "Sum"},
                      HeaderCase{"OneLine", "two.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Swap", ScrollMode::Centre);
                                     pane.at(1, ScrollMode::Centre);
                                 },
                                 dash + "Swap" + dash + "region 1, line 6"},
                      HeaderCase{"ContiguousLines", "two.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Swap", ScrollMode::Centre);
                                     pane.at(2, ScrollMode::Centre);
                                 },
                                 dash + "Swap" + dash + "region 2, lines 7\u20138"},
                      HeaderCase{"LinesApart", "two.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Sum", ScrollMode::Centre);
                                     pane.at(4, ScrollMode::Centre);
                                 },
                                 dash + "Sum" + dash + "region 4, lines 14, 18"},
                      HeaderCase{"ARunAndALineApart", "header.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Partition", ScrollMode::Centre);
                                     pane.at(3, ScrollMode::Centre);
                                 },
                                 dash + "Partition" + dash + "region 3, lines 6\u20138, 12"},
                      HeaderCase{"TheLatestRegion", "header.c",
                                 [](SourcePane& pane) {
                                     // Region 3 is lit first so that the case shows replacement:
                                     // after at(1) the header holds region 1's line and nothing of
                                     // region 3's "6–8, 12".
                                     pane.enter("Partition", ScrollMode::Centre);
                                     pane.at(3, ScrollMode::Centre);
                                     pane.at(1, ScrollMode::Centre);
                                 },
                                 dash + "Partition" + dash + "region 1, line 5"},
                      HeaderCase{"MissingRegion", "two.c",
                                 [](SourcePane& pane) {
                                     // Region 4 exists in Sum and is lit first. The missing region
                                     // 7 must then replace its text, not leave the header on the
                                     // last region that was found.
                                     pane.enter("Sum", ScrollMode::Centre);
                                     pane.at(4, ScrollMode::Centre);
                                     pane.at(7, ScrollMode::Centre);
                                 },
                                 dash + "Sum" + dash + "no region 7 in this file"},
                      HeaderCase{"RegionOfAnotherProcedure", "two.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Sum", ScrollMode::Centre);
                                     pane.at(1, ScrollMode::Centre);
                                 },
                                 dash + "Sum" + dash + "no region 1 in this file"},
                      HeaderCase{"MissingProcedure", "two.py",
                                 [](SourcePane& pane) {
                                     // The region asked for after a failed enter must not change
                                     // the message: the header goes on naming the missing
                                     // procedure and says nothing about region 1.
                                     pane.enter("InsertionSort", ScrollMode::Centre);
                                     pane.at(1, ScrollMode::Centre);
                                 },
                                 dash + "no procedure InsertionSort in this file"},
                      HeaderCase{"ReenteredDropsTheRegion", "two.c",
                                 [](SourcePane& pane) {
                                     // clear() comes between the two procedures, so the second
                                     // enter starts from nothing. If region 4 outlived it, the
                                     // header would go on past "Swap" with a region part.
                                     pane.enter("Sum", ScrollMode::Centre);
                                     pane.at(4, ScrollMode::Centre);
                                     pane.clear();
                                     pane.enter("Swap", ScrollMode::Centre);
                                 },
                                 dash + "Swap"},
                      HeaderCase{"Cleared", "two.c",
                                 [](SourcePane& pane) {
                                     pane.enter("Sum", ScrollMode::Centre);
                                     pane.at(4, ScrollMode::Centre);
                                     pane.clear();
                                 },
                                 ""},
                      HeaderCase{"RegionWithNothingEntered", "two.c",
                                 [](SourcePane& pane) { pane.at(1, ScrollMode::Centre); }, ""}),
    [](const auto& info) { return info.param.description; });

TEST(PaneHeader, StaysAboveTheTextWhenItScrolls) {
    // Three hundred lines in a view 200 pixels high leave far more text than fits, so there is a
    // long way to scroll.
    TemporaryFile file("scroll.c", procedureOf("Long", 300, "    step(); // @7"));
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.resize(320, 200);
    // Lets show() lay the widget out and give its scroll bar a range without a window appearing on
    // the desktop.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    pane->enter("Long", ScrollMode::Centre);
    followUpdates();
    followUpdates(); // the scroll bar shows on a queued call
    // Taken once the scroll bar is there, since its arrival can change the layout. A geometry read
    // earlier could differ from the later one for a reason other than scrolling.
    const QRect headerBefore = view.header().geometry();

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    followUpdates();
    // Proves that the text did move. Without this check the comparison of geometries below would
    // also pass on a view that had not scrolled.
    ASSERT_GT(view.firstVisibleLine(), 100);
    EXPECT_EQ(view.header().geometry(), headerBefore);
    EXPECT_EQ(headerBefore.top(), view.contentsRect().top());
    // QRect::bottom() is the last row inside the rectangle, so strictly less means that header and
    // viewport share no row.
    EXPECT_LT(headerBefore.bottom(), view.viewport()->geometry().top()) << "no line under it";
    EXPECT_GE(headerBefore.width(), view.viewport()->width());

    // The header draws its text: some of it is in the window's text colour.
    const QImage header = view.grab(headerBefore).toImage();
    // Compared exactly, so antialiased edge pixels do not count. One fully inked pixel in the
    // header is enough for the test.
    const QRgb ink = view.palette().color(QPalette::WindowText).rgb();
    int inked = 0;
    for (int y = 0; y < header.height(); ++y) {
        for (int x = 0; x < header.width(); ++x) {
            inked += header.pixel(x, y) == ink ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 0);
}

// --- Syntax in the widget ----------------------------------------------------------------------

TEST(PaneSyntax, ACFileIsColouredOnceTheBackgroundJobReturns) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    pane->enter("Sum", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_EQ(view.lineCount(), 7);
    // "	for (size_t i = 0; i < count; i++) {": "for" is a keyword at column 8, after the
    // tab.
    const LineSyntax& loop = view.lineSyntax(2);
    ASSERT_FALSE(loop.empty());
    // Columns count the text as shown, with the leading tab widened to eight spaces. The span {8,
    // 3} thus covers columns 8 to 10, the three letters of "for".
    EXPECT_EQ(loop.front(), (SyntaxSpan{8, 3, SyntaxElement::Keyword}));
}

TEST(PaneSyntax, PseudocodeAndUnknownFilesStayPlain) {
    // The line holds a type name, a number and a comment, which a C file would have coloured.
    // Empty spans therefore come from the extension ".zzq" having no language, not from a line
    // with nothing to colour.
    TemporaryFile unknown("plain.zzq", procedureOf("Plain", 3, "int x = 1; /* c */"));
    for (const std::string& path :
         {std::string(PALIMBO_SOURCE_DIR) + "/examples/quicksort.txt", unknown.path()}) {
        const auto pane = paneOf(path);
        // The first procedure the file lists is entered, so the test need not know the names in
        // the example. Both files must list at least one.
        const std::string name = pane->listNames().front();
        pane->enter(name, ScrollMode::Centre);
        SourceView& view = viewOf(*pane);
        ASSERT_TRUE(followAndWaitForSyntax(view)) << path;
        // Without this the loop below would run zero times on an empty view and the test would
        // pass having checked nothing.
        ASSERT_GT(view.lineCount(), 0) << path;
        for (int index = 0; index < view.lineCount(); ++index) {
            EXPECT_THAT(view.lineSyntax(index), IsEmpty()) << path << " line " << index;
        }
    }
}

TEST(PaneSyntax, TheSpansAreThoseOfTheProcedureEnteredLast) {
    // Two procedures of the same length, one of code and one of comments: whatever the timing,
    // the spans shown must be the comments'.
    TemporaryFile file("switch.c", procedureOf("Code", 2000, "    int x = 1;") +
                                       procedureOf("Notes", 2000, "    /* note */"));
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    pane->enter("Code", ScrollMode::Centre);
    // Gives the colouring of "Code" the chance to start before "Notes" replaces it. Its result may
    // then arrive late, for a procedure with the same line count, so a check of the length could
    // not tell the two apart.
    followUpdates();
    pane->enter("Notes", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_EQ(view.lineCount(), 2000);
    // The spans come back in chunks: lines of the first, a middle and the last chunk.
    for (const int index : {0, 63, 64, 700, 1999}) {
        EXPECT_EQ(view.lineSyntax(index), (LineSyntax{{4, 10, SyntaxElement::Comment}})) << index;
    }
}

// The pane goes away while a job may still be working on its 5000 lines. The test passes if
// handling events afterwards touches nothing of the deleted view, and if the next pane is coloured
// as usual.
TEST(PaneSyntax, APaneDeletedWhileItsLinesAreColouredIsLeftAlone) {
    TemporaryFile file("gone.c", procedureOf("Big", 5000, "    total += values[i] * 3; // x"));
    // How far the job has come when the pane is deleted depends on timing, so three rounds give it
    // three chances to be caught at a different point.
    for (int round = 0; round < 3; ++round) {
        auto pane = paneOf(file.path());
        pane->enter("Big", ScrollMode::Centre);
        followUpdates(); // the job starts
        pane.reset();
        // Handles whatever the job posted for the deleted pane; a result delivered to the dead
        // widget would show itself here.
        followUpdates();
    }
    // A later pane still gets its colours: the job thread was not stuck.
    const auto pane = paneOf(fixturePath("two.c"));
    pane->enter("Swap", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(viewOf(*pane)));
    EXPECT_THAT(viewOf(*pane).lineSyntax(0), Not(IsEmpty()));
}

// A long procedure costs what is on screen: the widget keeps a few screens of lines made and a
// bounded number of lines' spans, colours the view first and onward from it, and a place
// scrolled to far beyond what was coloured is coloured next, in the right state (a comment opened
// above it and still open).
TEST(PaneOnScreen, ALongProcedureKeepsWhatIsOnScreenAndColoursAFarPlaceWhenScrolledTo) {
    constexpr int lineCount = 200'000;
    std::string text = "/* @proc Long */\n";
    for (int line = 0; line < lineCount; ++line) {
        text += line % 1000 == 500 ? "    /* opened here\n" : "    /* note */ step();\n";
    }
    TemporaryFile file("long.c", text + "/* @endproc */\n");
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.resize(480, 240);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    pane->enter("Long", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_EQ(view.lineCount(), lineCount);
    // "    /* note */ step();": the comment comes first, then the call.
    const auto startsWithNote = [&view](int index) {
        const LineSyntax& spans = view.lineSyntax(index);
        // Emptiness is tested first because front() needs an element. A line inside an open
        // comment fails the comparison, as its first span starts at column 0 and not at 4.
        return !spans.empty() && spans.front() == SyntaxSpan{4, 10, SyntaxElement::Comment};
    };
    EXPECT_TRUE(startsWithNote(0));
    // Measured after the view is shown and laid out. It serves below as the least number of shaped
    // lines and as the step for paging.
    const std::size_t screen = static_cast<std::size_t>(view.visibleLineCount());
    // Run after each move. The lower bound says that a paint shapes at least a screenful, the
    // upper ones that neither cache grows with the procedure's length; the shaped lines may exceed
    // their limit by one.
    const auto expectBounded = [&] {
        view.viewport()->grab(); // a paint, which makes and shapes the lines in view
        EXPECT_GE(view.shapedLineCount(), screen);
        EXPECT_LE(view.shapedLineCount(), SourceView::shapedCacheLines + 1);
        EXPECT_LE(view.colouredLineCount(), SourceView::syntaxCacheLines);
    };
    expectBounded();
    EXPECT_THAT(view.lineSyntax(150'000), IsEmpty()) << "far lines are not coloured up front";

    // Line N501 lies inside the comment opened on line N500 (which "*/" closes only on the next
    // "/* note */" line): the whole line is comment. Each place colours thousands of lines onward,
    // more together than the widget keeps.
    for (const int place : {50'490, 100'490, 150'490}) {
        SCOPED_TRACE("scrolled to " + std::to_string(place));
        view.verticalScrollBar()->setValue(place);
        ASSERT_TRUE(followAndWaitForSyntax(view));
        // Checks the opposite case to the line inside the comment: this line lies ten above the
        // next opening, so a state wrongly carried on from an earlier comment would show here as a
        // span from column 0.
        EXPECT_TRUE(startsWithNote(place));
        const LineSyntax inside = view.lineSyntax(place + 11);
        ASSERT_FALSE(inside.empty());
        EXPECT_EQ(inside.front().element, SyntaxElement::Comment);
        EXPECT_EQ(inside.front().start, 0);
        expectBounded();
    }
    EXPECT_THAT(view.lineSyntax(0), IsEmpty()) << "the spans farthest from the view were let go";

    // Paging down through more lines than the widget keeps shaped, a screen at a time.
    for (std::size_t top = 0; top < 2 * SourceView::shapedCacheLines; top += screen) {
        // Each value is one screen further, so successive views hardly overlap. Over twice the
        // cache's limit, lines shaped early have to be dropped for later ones to fit.
        view.verticalScrollBar()->setValue(static_cast<int>(top));
        view.viewport()->grab();
    }
    // The cache must stay over half full after trimming. Throwing away everything but the lines in
    // view would satisfy the upper bound yet shape the same lines again on a small scroll back.
    EXPECT_GT(view.shapedLineCount(), SourceView::shapedCacheLines / 2);
    expectBounded();
}

// --- Palettes ----------------------------------------------------------------------------------

// How far a pixel lies from the colours between `from` and `to` (the blends antialiased text
// makes of its colour and its background), in RGB units.
double distanceFromBlend(QRgb pixel, const QColor& from, const QColor& to) {
    // Channels are scaled to 0 to 255 so that the distance comes out in the units of a QRgb, which
    // is what callers compare with their limit of 12.
    const double a[3] = {from.redF() * 255, from.greenF() * 255, from.blueF() * 255};
    const double b[3] = {to.redF() * 255, to.greenF() * 255, to.blueF() * 255};
    const double p[3] = {static_cast<double>(qRed(pixel)), static_cast<double>(qGreen(pixel)),
                         static_cast<double>(qBlue(pixel))};
    // The pixel is projected onto the line from `from` to `to`: `along` is the dot product of the
    // pixel's offset with the line's direction, and `span` the line's squared length.
    double along = 0;
    double span = 0;
    for (int channel = 0; channel < 3; ++channel) {
        along += (p[channel] - a[channel]) * (b[channel] - a[channel]);
        span += (b[channel] - a[channel]) * (b[channel] - a[channel]);
    }
    // The clamp keeps the nearest point between the two colours, so a pixel beyond either end is
    // measured from that end. When both colours are the same, `span` is zero and the division is
    // skipped; the result is the plain distance to that colour.
    const double t = span == 0 ? 0 : std::clamp(along / span, 0.0, 1.0);
    double distance = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const double nearest = a[channel] + t * (b[channel] - a[channel]);
        distance += (p[channel] - nearest) * (p[channel] - nearest);
    }
    // From black to white, the pure red pixel (128, 0, 0) has t = 32640 / 195075, about 0.167. Its
    // nearest blend is (42.7, 42.7, 42.7) and its distance about 104.5, far over 12, while a grey
    // pixel gives 0.
    return std::sqrt(distance);
}

// How many pixels of `image` inside `rows` are `wanted`.
int countPixels(const QImage& image, const QRect& rows, const std::function<bool(QRgb)>& wanted) {
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence "<=". An empty
    // rectangle ends before it begins and counts 0. The rectangle must lie inside the image,
    // because pixel() is asked without a bounds check here.
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        for (int x = rows.left(); x <= rows.right(); ++x) {
            count += wanted(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// A palette under which the whole set of PanePaletteTest tests is run. The colours expected are
// worked out from it by paneColoursFor, so a case needs no colours of its own.
struct PaletteCase {
    std::string description;
    QPalette palette;
    friend void PrintTo(const PaletteCase& colours, std::ostream* out) {
        *out << colours.description;
    }
};

// A pane of two.c in the case's palette, Sum entered and region 5 highlighted: shown line 2,
// "for (...) {", whose "for" is a bold keyword; line 5 holds the keyword "return".
class PanePaletteTest : public ::testing::TestWithParam<PaletteCase> {
protected:
    // Leaves the queued update and the colouring to each test, which can then change the pane
    // further, as the dimming test does, before it waits once.
    void SetUp() override {
        view().setPalette(GetParam().palette);
        view().resize(480, 240);
        pane->enter("Sum", ScrollMode::Centre);
        pane->at(5, ScrollMode::Centre);
    }
    SourceView& view() const { return viewOf(*pane); }
    // Rows of a shown line, inside its band, right of the gutter.
    QRect rowsOf(int line) const {
        // The line is counted from the top of the viewport, so the result holds while the view is
        // not scrolled.
        const int lineSpacing = view().lineHeight();
        return {60, 2 + line * lineSpacing + 1, 300, lineSpacing - 2};
    }

    // Made with the fixture, which GoogleTest builds anew for each test, so no test sees the
    // dimming or region another has set.
    const std::unique_ptr<SourcePane> pane = paneOf(fixturePath("two.c"));
};

TEST_P(PanePaletteTest, HighlightedLinesAreHighlightAndHighlightedTextOnly) {
    const QPalette& palette = GetParam().palette;
    SourceView& view = this->view();
    // Must come before the grab. A picture taken while the lines were still plain would have no
    // syntax colour in the highlight whatever the painting did, and the check for that would prove
    // nothing.
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_THAT(view.lineSyntax(2), Not(IsEmpty()));
    ASSERT_THAT(view.lineSyntax(5), Not(IsEmpty())) << "\"return\" is a keyword too";

    const QImage image = view.viewport()->grab().toImage();
    const PaneColours colours = paneColoursFor(palette);
    const QColor highlight = colours.highlight;
    const QColor highlightedText = colours.highlightedText;
    const QRgb keyword =
        colours.syntax[static_cast<std::size_t>(SyntaxElement::Keyword)].colour.rgb();
    const auto countIn = [&image](const QRect& rows, const std::function<bool(QRgb)>& wanted) {
        return countPixels(image, rows, wanted);
    };

    const QRect highlighted = rowsOf(2);
    // The bar has to fill the line: more than half the pixels are exactly the highlight colour,
    // leaving the rest for letters and their blended edges.
    EXPECT_GT(countIn(highlighted, [&](QRgb pixel) { return pixel == highlight.rgb(); }),
              highlighted.width() * highlighted.height() / 2);
    EXPECT_GT(countIn(highlighted, [&](QRgb pixel) { return pixel == highlightedText.rgb(); }), 0)
        << "the text is drawn";
    // Antialiased letters give pixels between the two highlight colours, so being off both is no
    // error in itself. What counts is distance from the blends; up to 12 is allowed, and a keyword
    // colour off that line would exceed it.
    EXPECT_EQ(countIn(highlighted,
                      [&](QRgb pixel) {
                          return distanceFromBlend(pixel, highlight, highlightedText) > 12;
                      }),
              0)
        << "no syntax colour inside the highlight";
    EXPECT_GT(countIn(rowsOf(5), [&](QRgb pixel) { return pixel == keyword; }), 0)
        << "outside the highlight, keywords are coloured";
}

TEST_P(PanePaletteTest, DimmedLinesAreDimmedTextOnlyAndTheHighlightStaysAsItWas) {
    SourceView& view = this->view();
    pane->setDimming(Dimming::OutsideHighlight);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_THAT(view.lineSyntax(5), Not(IsEmpty()));

    const PaneColours colours = paneColoursFor(GetParam().palette);
    const auto isBase = [&](QRgb pixel) { return pixel == colours.base.rgb(); };
    const auto isKeyword = [&](QRgb pixel) {
        return pixel ==
               colours.syntax[static_cast<std::size_t>(SyntaxElement::Keyword)].colour.rgb();
    };

    const QImage dimmed = view.viewport()->grab().toImage();
    const QRect outside = rowsOf(5);
    // A line that was not painted at all would pass the next check, since bare background is at
    // distance 0 from the blends. Some pixel must differ from the base first.
    EXPECT_GT(countPixels(dimmed, outside, [&](QRgb pixel) { return !isBase(pixel); }), 0)
        << "the dimmed line is drawn";
    // The blends run from the background to the dimmed text. A pixel in the full text colour lies
    // beyond that end and is measured from it, so text that is too strong fails just as a syntax
    // colour does.
    EXPECT_EQ(countPixels(dimmed, outside,
                          [&](QRgb pixel) {
                              return distanceFromBlend(pixel, colours.base, colours.dimmedText) >
                                     12;
                          }),
              0)
        << "a dimmed line shows no syntax colour and nothing brighter than the dimmed text";
    const QRect highlighted = rowsOf(2);
    EXPECT_EQ(countPixels(dimmed, highlighted,
                          [&](QRgb pixel) {
                              return distanceFromBlend(pixel, colours.highlight,
                                                       colours.highlightedText) > 12;
                          }),
              0)
        << "the highlighted line is not dimmed";

    pane->setDimming(Dimming::None);
    followUpdates();
    // Taken straight after the update, with no new wait for colouring: turning dimming off has to
    // bring the keyword colours back from spans the view already has.
    const QImage undimmed = view.viewport()->grab().toImage();
    EXPECT_GT(countPixels(undimmed, outside, isKeyword), 0)
        << "undimmed, keywords are coloured again";
}

// Lines left out by "@hide": one dimmed line says how many, with no number in the gutter and no
// syntax colours, and the code after it is coloured as ever.
TEST(PaneLinesLeftOut, OneDimmedLineWithoutANumberStandsForThem) {
    TemporaryFile file("hidden.c", "/* @proc Doc */\nint f(void) {\n    /* @hide */\n"
                                   "    /* a comment\n       over lines */\n    /* @endhide */\n"
                                   "    return 1; // @1\n}\n");
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.setPalette(lightPalette());
    view.resize(480, 240);
    pane->enter("Doc", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    ASSERT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.lineText(1).toStdString(), "\u22EF 4 lines");
    EXPECT_EQ(view.lineNumber(2), 7u) << "the numbers jump past the lines left out";
    EXPECT_THAT(view.lineSyntax(1), IsEmpty());
    ASSERT_THAT(view.lineSyntax(2), Not(IsEmpty())) << "\"return\" is a keyword";

    const PaneColours colours = paneColoursFor(lightPalette());
    const QImage image = view.viewport()->grab().toImage();
    const int lineSpacing = QFontMetrics(view.font()).lineSpacing();
    // The rows of a shown line inset by one at top and bottom, with the columns left to the
    // caller: from 60 for the text, from 2 for the gutter.
    const auto band = [&](int line, int left, int width) {
        return QRect(left, 2 + line * lineSpacing + 1, width, lineSpacing - 2);
    };
    const QRect text = band(1, 60, 300);
    EXPECT_GT(countPixels(image, text, [&](QRgb pixel) { return pixel != colours.base.rgb(); }), 0)
        << "the line is drawn";
    EXPECT_EQ(countPixels(image, text,
                          [&](QRgb pixel) {
                              return distanceFromBlend(pixel, colours.base, colours.dimmedText) >
                                     12;
                          }),
              0)
        << "in the dimmed text colour alone";
    const QColor gutter = view.palette().color(QPalette::Window);
    const auto inked = [&](QRgb pixel) { return pixel != gutter.rgb(); };
    // Compared with the palette's Window colour, which is the gutter's background, not with the
    // base colour used for the text. The same 20 columns beside the next line do hold ink, which
    // shows that they are where a number would be.
    EXPECT_EQ(countPixels(image, band(1, 2, 20), inked), 0) << "no number beside it";
    EXPECT_GT(countPixels(image, band(2, 2, 20), inked), 0) << "the next line's number";
}

// The elements screen readers find for the lines in view: each one's name and description.
std::vector<std::pair<std::string, std::string>> accessibleLinesOf(SourceView& view) {
    // Besides collecting names, this checks that the tree agrees with itself for each line: a
    // child's index, its parent and a lookup by screen position all lead back to the same element.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    std::vector<std::pair<std::string, std::string>> lines;
    for (int index = 0; index < accessible->childCount(); ++index) {
        QAccessibleInterface* child = accessible->child(index);
        // The view has children that are not lines of text. They are passed over by role, and
        // `index` goes on counting them so that it still fits indexOfChild().
        if (child == nullptr || child->role() != QAccessible::StaticText) {
            continue;
        }
        EXPECT_EQ(accessible->indexOfChild(child), index);
        EXPECT_EQ(child->parent(), accessible);
        EXPECT_TRUE(child->isValid());
        const QRect band = child->rect();
        // rect() and childAt() both use screen coordinates, so the centre can be passed on as it
        // is.
        EXPECT_EQ(accessible->childAt(band.center().x(), band.center().y()), child);
        lines.emplace_back(child->text(QAccessible::Name).toStdString(),
                           child->text(QAccessible::Description).toStdString());
    }
    return lines;
}

// Screen readers find each line in view as an element of the pane, named by its text; the line
// standing for lines left out says so in words. Another procedure's lines replace them.
TEST(PaneLinesLeftOut, ScreenReadersAreToldHowManyLinesAreLeftOut) {
    TemporaryFile file("hidden.c", "/* @proc Doc */\nint f(void) {\n    /* @hide */\n"
                                   "    /* a comment\n       over lines */\n    /* @endhide */\n"
                                   "\treturn 1; // @1\n}\n/* @proc Other */\nx; // @1\n");
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.resize(480, 240);
    pane->enter("Doc", ScrollMode::Centre);
    followUpdates();
    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(accessibleLinesOf(view), (Lines{{"int f(void) {", "line 2"},
                                              {"4 lines left out", "lines 3 to 6"},
                                              {"        return 1;", "line 7"},
                                              {"}", "line 8"}}));
    pane->enter("Other", ScrollMode::Centre);
    followUpdates();
    EXPECT_EQ(accessibleLinesOf(view), (Lines{{"x;", "line 10"}}));
}

INSTANTIATE_TEST_SUITE_P(Palettes, PanePaletteTest,
                         ::testing::Values(PaletteCase{"Light", lightPalette()},
                                           PaletteCase{"Dark", darkPalette()}),
                         [](const auto& info) { return info.param.description; });

// --- Fonts -------------------------------------------------------------------------------------

struct FontCase {
    // A font as a caller might ask for it. Two suites share the type: one checks what
    // fixedPitchFont makes of it, the other sets it on a view as it is.
    std::string description;
    QFont asked;
    friend void PrintTo(const FontCase& font, std::ostream* out) { *out << font.description; }
};

QFont pixelSized(const QString& family, int pixels) {
    QFont font(family);
    // Qt keeps a font's size in points or in pixels, and the getter of the unit not in use returns
    // -1. This makes a font whose point size is -1.
    font.setPixelSize(pixels);
    return font;
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

class FixedPitchFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FixedPitchFontTest, IsFixedPitchAtTheSizeAndWeightAsked) {
    const QFont& asked = GetParam().asked;
    const QFont chosen = fixedPitchFont(asked);
    // A QFont is a request and QFontInfo tells which font the system matched to it, so the pitch
    // is asked of the match.
    EXPECT_TRUE(QFontInfo(chosen).fixedPitch()) << QFontInfo(chosen).family().toStdString();
    // Both units are compared because one of them is -1 for any font. A size converted from pixels
    // to points would fail here even if it looked the same on screen.
    EXPECT_EQ(chosen.pointSizeF(), asked.pointSizeF());
    EXPECT_EQ(chosen.pixelSize(), asked.pixelSize());
    EXPECT_EQ(chosen.bold(), asked.bold());
    // Which font a family name resolves to depends on what is installed, so whether the request
    // already is fixed-pitch is asked at run time and not written into the cases.
    if (QFontInfo(asked).fixedPitch()) {
        EXPECT_EQ(chosen, asked) << "a fixed-pitch font is kept as it is";
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FixedPitchFontTest,
                         ::testing::Values(FontCase{"Monospace", QFont("DejaVu Sans Mono", 11)},
                                           // What qt6ct's default settings give as the fixed font.
                                           FontCase{"SansSerif", QFont("Sans Serif", 9)},
                                           FontCase{"Proportional", QFont("DejaVu Sans", 13)},
                                           FontCase{"BoldSerifInPixels",
                                                    bold(pixelSized("DejaVu Serif", 20))}),
                         [](const auto& info) { return info.param.description; });

class RunPlacementTest : public ::testing::TestWithParam<FontCase> {};

// Bold keywords next to other text: "conststd", "returnmid" and "elseif" ran together when each
// run was placed by the plain font's advances.
TEST_P(RunPlacementTest, NoRunStartsBeforeTheOneBeforeItEnds) {
    const TemporaryFile file(
        "runs.c",
        procedureOf("Runs", 2, "const std::string s = mid; else if (s) return mid; /* done */"));
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    // Set on the view directly, so the proportional case keeps its uneven advances. There a bold
    // run is wider than the plain font would measure it, which is where runs could overlap.
    view.setFont(GetParam().asked);
    view.resize(900, 120);
    pane->enter("Runs", ScrollMode::Centre);
    ASSERT_TRUE(followAndWaitForSyntax(view));
    view.viewport()->grab(); // paints, which places the runs

    const SyntaxStyles styles = paneColoursFor(view.palette()).syntax;
    // The font a run is drawn in: the view's own, made bold or italic as its element's style says.
    // A negative element marks a run with no syntax element, which keeps the plain font and must
    // not be used as an index.
    const auto fontOf = [&](int element) {
        QFont font = view.font();
        if (element >= 0) {
            font.setBold(styles[static_cast<std::size_t>(element)].bold);
            font.setItalic(styles[static_cast<std::size_t>(element)].italic);
        }
        return font;
    };
    const std::vector<SourceView::RunPlace> runs = view.runPlaces(0);
    // Makes sure that the line was split into many runs; one single run would leave the loop with
    // nothing to compare.
    ASSERT_GT(runs.size(), 6U);
    int boldRuns = 0;
    for (std::size_t index = 1; index < runs.size(); ++index) {
        const SourceView::RunPlace& before = runs[index - 1];
        const QFont font = fontOf(before.element);
        // Counted on the earlier run of each pair, so the last run of the line is left out of the
        // count.
        boldRuns += font.bold() ? 1 : 0;
        // The end is measured with the run's own font, bold included, and the next run may not
        // start before it. The 0.01 pixel allowed below absorbs rounding in the floating-point
        // sums.
        const qreal end = before.start + QFontMetricsF(font).horizontalAdvance(before.text);
        EXPECT_GE(runs[index].start, end - 0.01)
            << '"' << runs[index].text.toStdString() << "\" after \"" << before.text.toStdString()
            << '"';
    }
    EXPECT_GE(boldRuns, 3) << "const, else, if and return are bold";
}

INSTANTIATE_TEST_SUITE_P(Fonts, RunPlacementTest,
                         ::testing::Values(FontCase{"Proportional", QFont("DejaVu Sans", 14)},
                                           FontCase{"Fixed", QFont("DejaVu Sans Mono", 14)}),
                         [](const auto& info) { return info.param.description; });

// --- Zoom --------------------------------------------------------------------------------------

double desktopPointSize() {
    // The size that zoom step 0 stands for. Qt gives -1 here if the desktop sets its fixed font in
    // pixels, so the first zoom test asserts that it is above 0 before doing sums with it.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSizeF();
}

// The zoom step is shared by the panes and outlives them. It is reset in TearDown, which runs
// after a failed assertion too, so that a later test does not start at another test's size.
class PaneZoomTest : public ::testing::Test {
protected:
    void TearDown() override { resetZoom(); }
};

TEST_F(PaneZoomTest, ChangesEveryPaneTogetherAndZeroRestoresTheDesktopSize) {
    const double desktop = desktopPointSize();
    ASSERT_GT(desktop, 0);
    const auto first = paneOf(fixturePath("two.c"));
    const auto second = paneOf(fixturePath("two.py"));
    // Reads the fonts afresh on each call, with no events handled in between: a change of zoom has
    // to reach the open panes before the call returns.
    const auto sizes = [&] {
        return std::vector<double>{viewOf(*first).font().pointSizeF(),
                                   viewOf(*second).font().pointSizeF()};
    };
    const QSize naturalBefore = viewOf(*first).sizeHint();
    const int headerBefore = viewOf(*first).header().height();

    setZoomStep(3);
    EXPECT_EQ(zoomStep(), 3);
    // One step is one point, so step 3 gives the desktop's size plus 3 in both panes.
    EXPECT_EQ(sizes(), (std::vector<double>{desktop + 3, desktop + 3}));
    EXPECT_GT(viewOf(*first).sizeHint().height(), naturalBefore.height());
    EXPECT_GT(viewOf(*first).header().height(), headerBefore) << "the header grows too";

    const auto later = paneOf(fixturePath("two.c"));
    EXPECT_EQ(viewOf(*later).font().pointSizeF(), desktop + 3) << "a new pane takes the zoom";

    zoomOut();
    zoomOut();
    // Two steps down from 3 give 1, and one up gives 2: zoomIn and zoomOut move from the current
    // step, while setZoomStep sets it outright.
    EXPECT_EQ(zoomStep(), 1);
    EXPECT_EQ(sizes(), (std::vector<double>{desktop + 1, desktop + 1}));
    zoomIn();
    EXPECT_EQ(zoomStep(), 2);

    setZoomStep(0);
    EXPECT_EQ(sizes(), (std::vector<double>{desktop, desktop}));
    EXPECT_EQ(viewOf(*later).font().pointSizeF(), desktop);
    // The natural size and header height must come back exactly, so zooming there and back may
    // leave nothing behind in the layout.
    EXPECT_EQ(viewOf(*first).sizeHint(), naturalBefore);
    EXPECT_EQ(viewOf(*first).header().height(), headerBefore);
}

TEST_F(PaneZoomTest, StopsAtTheSmallestAndLargestSize) {
    const auto pane = paneOf(fixturePath("two.c"));
    // A step far out of range is accepted and stops at the limit. The step at which it stopped is
    // read back, since it depends on the desktop's font size, and a further zoomIn must leave it
    // there.
    setZoomStep(1000);
    EXPECT_EQ(viewOf(*pane).font().pointSizeF(), largestZoomedPointSize);
    const int largestStep = zoomStep();
    zoomIn();
    EXPECT_EQ(zoomStep(), largestStep);

    setZoomStep(-1000);
    EXPECT_EQ(viewOf(*pane).font().pointSizeF(), smallestZoomedPointSize);
    // From the smallest size, reset has to return to step 0 and the desktop's size, not to the
    // step before the last change.
    resetZoom();
    EXPECT_EQ(zoomStep(), 0);
    EXPECT_EQ(viewOf(*pane).font().pointSizeF(), desktopPointSize());
}

// --- Underscores -------------------------------------------------------------------------------

// An underscore in each of a pane's three fonts: a plain name, a bold keyword and an italic
// comment, on shown lines 1, 3 and 5. The lines around them carry region 1, so lighting it puts a
// bar right above and right below each, and they are blank where the underscores stand.
constexpr const char* underscoredLines = "/* @proc U */\n"
                                         "          x; // @1\n"
                                         "a_b; // @2\n"
                                         "          x; // @1\n"
                                         "_Static_assert(1, \"\"); // @3\n"
                                         "          x; // @1\n"
                                         "// a_b @4\n"
                                         "          x; // @1\n"
                                         "/* @endproc */\n";

// Where to look for an underscore, with lines and columns counted from 0 in the text as shown.
// `element` is the syntax its line must have for the intended font to be in use; it is empty for
// plain text, which then goes unchecked.
struct Underscore {
    const char* font;
    int line;   // the shown line
    int column; // the underscore's
    std::optional<SyntaxElement> element;
};
// In "a_b" the underscore is at column 1, in "// a_b" at 4. For "_Static_assert" it is the second
// one, after "_Static", at column 7. The neighbouring lines have their "x" at column 10, clear of
// the three.
const Underscore underscores[] = {{"plain", 1, 1, std::nullopt},
                                  {"bold", 3, 7, SyntaxElement::Keyword},
                                  {"italic", 5, 4, SyntaxElement::Comment}};

class PaneUnderscoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        view().setPalette(lightPalette());
        view().resize(480, 400);
        pane->enter("U", ScrollMode::Centre);
    }
    // The test walks the shared zoom down to its smallest, so it has to be put back for the tests
    // that follow.
    void TearDown() override { resetZoom(); }
    SourceView& view() const { return viewOf(*pane); }

    // The viewport as painted with `region` lit.
    QImage paintedAt(RegionNumber region) {
        // The region is lit in the model first, then the widget follows, then it is painted.
        // Without the update in between, the picture could still show the bars of the region
        // before.
        pane->at(region, ScrollMode::Centre);
        followUpdates();
        return view().viewport()->grab().toImage();
    }

    // Members are built in the order they are declared, so the file exists before the pane opens
    // it, and the pane is destroyed before the file.
    TemporaryFile file{"underscores.c", underscoredLines};
    const std::unique_ptr<SourcePane> pane = paneOf(file.path());
};

// The columns of the underscore's cell, leaving out a pixel on either side, where the letters
// beside it may blend in.
QRect columnsOf(const SourceView& view, int column, const QRect& rows) {
    // Pane fonts are fixed-pitch, so the advance of "0" is the width of any column. It may be
    // fractional.
    const double width = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
    // Rounded inwards and then narrowed by a pixel. With a width of 7.5, column 4 runs from 30 to
    // 37.5 past the text's start; left becomes 30 + 1 = 31 and right, which is inclusive, 37 - 2 =
    // 35.
    const int left = view.textStart() + static_cast<int>(std::ceil(column * width)) + 1;
    const int right = view.textStart() + static_cast<int>(std::floor((column + 1) * width)) - 2;
    return {QPoint(left, rows.top()), QPoint(right, rows.bottom())};
}

// At the desktop's size and every text size below it down to the smallest, an underscore in any
// of the fonts is drawn inside its line's box, and a lit line above or below it paints over none
// of it.
TEST_F(PaneUnderscoreTest, ShowsWholeInItsLineWithOrWithoutALitNeighbour) {
    for (int step = 0;; --step) {
        setZoomStep(step);
        // Past the smallest size the step stays at its limit and no longer equals the one asked
        // for. This is the loop's way out, as it has no other bound.
        if (zoomStep() != step) {
            break;
        }
        // A change of zoom may leave colouring to be done, and bold and italic come from the
        // spans, so the pictures are taken after them.
        ASSERT_TRUE(followAndWaitForSyntax(view()));
        const QImage alone = paintedAt(9); // a region U lacks: nothing is lit
        // Region 1 is on the lines directly above and below each underscore and not on the
        // underscores' own lines, so their background stays the base colour in both pictures.
        const QImage betweenBars = paintedAt(1);
        for (const Underscore& underscore : underscores) {
            SCOPED_TRACE(std::string(underscore.font) + " at zoom step " + std::to_string(step) +
                         ", " + std::to_string(view().font().pointSize()) + " pt");
            if (underscore.element) {
                // Confirms that the line has the element whose font is meant. If it were coloured
                // otherwise, the case would test the plain font under another name.
                ASSERT_THAT(view().lineSyntax(underscore.line),
                            Contains(Field(&SyntaxSpan::element, *underscore.element)));
            }
            const auto bandOf = [this](int line) {
                return view().lineBand(static_cast<std::size_t>(line));
            };
            const QRect box = bandOf(underscore.line);
            const QRect above = bandOf(underscore.line - 1);
            const QRect below = bandOf(underscore.line + 1);
            // The line below has to be in view, or the checks of its band would read rows where it
            // is not painted. The line above needs no such check: the smallest index is 1.
            ASSERT_LT(underscore.line + 1, view().firstVisibleLine() + view().visibleLineCount());
            const QRgb base = paneColoursFor(lightPalette()).base.rgb();
            const auto inked = [base](QRgb pixel) { return pixel != base; };
            // The underscore lies in the lower part of its line's box...
            const QRect lowerHalf(QPoint(box.left(), box.center().y()), box.bottomRight());
            EXPECT_GT(countPixels(alone, columnsOf(view(), underscore.column, lowerHalf), inked),
                      0);
            // ...and no part of it below that box, in the next line's, or above it.
            EXPECT_EQ(countPixels(alone, columnsOf(view(), underscore.column, below), inked), 0);
            // The band above is looked at in the picture with nothing lit, where its cell should
            // be bare background; a highlight there would count as ink.
            EXPECT_EQ(countPixels(alone, columnsOf(view(), underscore.column, above), inked), 0);
            // The bars of the lines above and below leave every pixel of its box as it was.
            const QRect cell = columnsOf(view(), underscore.column, box);
            // QImage compares pixel by pixel, so the copies match if the bars changed nothing in
            // the cell, its blended edges included.
            EXPECT_EQ(betweenBars.copy(cell), alone.copy(cell));
        }
    }
}

// --- Assistive technology ----------------------------------------------------------------------

struct RecordedEvent {
    // Kept to tell which view an event was for. It is compared as an address and not followed, as
    // the view may be gone by the time the list is read.
    QObject* object;
    QAccessible::Event type;
    std::string description; // what the event's object says of itself as it is raised
    std::thread::id thread;
};

// recordEvent is a plain function with no object to keep its findings in, so they go into this one
// list, which lives as long as the program. The fixture empties it before and after each test.
std::vector<RecordedEvent>& recordedEvents() {
    static std::vector<RecordedEvent> events;
    return events;
}

void recordEvent(QAccessibleEvent* event) {
    QAccessibleInterface* accessible = event->accessibleInterface();
    // The description is read here, while the event is being raised, and stored as a copy. Asking
    // the view later would give its latest text and could not show in which order it was set and
    // told.
    recordedEvents().push_back(
        {event->object(), event->type(),
         accessible == nullptr ? "" : accessible->text(QAccessible::Description).toStdString(),
         std::this_thread::get_id()});
}

// Stands in for a screen reader: every accessibility update of the panes is recorded instead of
// passed to Qt.
class PaneAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        recordedEvents().clear();
        // What was installed before is kept and put back in TearDown, so tests outside this
        // fixture do not go on adding to the list.
        previous_ = setAccessibilityUpdate(recordEvent);
    }
    void TearDown() override {
        setAccessibilityUpdate(previous_);
        recordedEvents().clear();
    }
    static std::vector<RecordedEvent> descriptionChangesOf(const QObject* object) {
        std::vector<RecordedEvent> changes;
        std::copy_if(recordedEvents().begin(), recordedEvents().end(), std::back_inserter(changes),
                     [object](const RecordedEvent& event) {
                         // Filtered by object and type because other widgets and other kinds of
                         // event are recorded as well and would upset the counts.
                         return event.object == object &&
                                event.type == QAccessible::DescriptionChanged;
                     });
        return changes;
    }

private:
    AccessibilityUpdate previous_ = nullptr;
};

TEST_F(PaneAccessibilityTest, EveryStepIsToldOnTheGuiThreadEvenWhenTheTextRepeats) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    pane->enter("Sum", ScrollMode::Centre);
    followUpdates();
    ASSERT_EQ(descriptionChangesOf(&view).size(), 1u);

    // The step is taken on another thread under the UI lock, as a program being followed might
    // take it. It may only queue the widget's update, not raise the event itself.
    std::thread timer([&pane] {
        std::scoped_lock lock(toolkit::uiLock());
        pane->at(4, ScrollMode::Centre);
    });
    // Joined before anything is read, so the step is certainly over and the unchanged count of 1
    // means that its event is still waiting, not that the thread was late.
    timer.join();
    EXPECT_EQ(descriptionChangesOf(&view).size(), 1u) << "nothing is told off the GUI thread";
    followUpdates();
    ASSERT_EQ(descriptionChangesOf(&view).size(), 2u);
    // Compares the text as recorded when the event was raised. A change told before the
    // description was set would have recorded the older "Sum" header.
    EXPECT_EQ(descriptionChangesOf(&view).back().description, pane->model().headerText())
        << "the description is set before the change is told";

    pane->at(4,
             ScrollMode::Centre); // the same region again: the same text, but a step all the same
    followUpdates();
    EXPECT_EQ(descriptionChangesOf(&view).size(), 3u);

    // Covers the recorded events of any type, not just changes of description. The test runs on
    // the GUI thread, so its own id is the one expected.
    for (const RecordedEvent& event : recordedEvents()) {
        EXPECT_EQ(event.thread, std::this_thread::get_id());
    }
}

TEST_F(PaneAccessibilityTest, NothingIsToldWhenNothingChanged) {
    const auto pane = paneOf(fixturePath("two.c"));
    SourceView& view = viewOf(*pane);
    pane->enter("Swap", ScrollMode::Centre);
    followUpdates();
    // The count after entering is the baseline. Resizing and repainting must add nothing to it, or
    // a screen reader would repeat the header without a step having been taken.
    const std::size_t told = descriptionChangesOf(&view).size();
    view.resize(300, 300); // a redraw that is no step
    view.viewport()->update();
    followUpdates();
    EXPECT_EQ(descriptionChangesOf(&view).size(), told);
}

} // namespace
} // namespace sourcepane
