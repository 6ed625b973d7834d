// Tests of the views window's room: shared among the panes by what they show, their text fitted
// to it, a region scrolled into view sideways, the caption bar below them, the header's text.
#include "sourcepane/pane/PaneRoom.h"
#include "sourcepane/pane/CaptionBar.h"
#include "sourcepane/pane/PaneHeader.h"
#include "sourcepane/pane/SourcePane.h"
#include "sourcepane/pane/SourceView.h"
#include "sourcepane/pane/Zoom.h"
#include "toolkit/AreaWithBar.h"
#include "toolkit/UiLock.h"
#include "toolkit/VerticalSplit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "PaneTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using namespace sourcepane::testing;
using toolkit::Arrangement;

// A file of procedure `name` whose `lines` lines are each `columns` wide, every line in region 1.
std::string procedure(const std::string& name, int lines, int columns) {
    // The procedure's opening and closing marks stand on lines of their own, so `lines` counts
    // only the lines between them.
    std::string text = "/* @proc " + name + " */\n";
    // `columns` has to be 4 or more: "x = " takes four of them and the rest are filled with y, so
    // 4 gives a bare "x = " and 40 adds 36 y's. A smaller number would turn negative and become a
    // huge size in the cast.
    const std::string line = "x = " + std::string(static_cast<std::size_t>(columns - 4), 'y');
    for (int index = 0; index < lines; ++index) {
        // Only the first line carries the @1 mark; the others follow it unmarked.
        text += line + (index == 0 ? " /* @1 */" : "") + "\n";
    }
    return text + "/* @endproc */\n";
}

struct File {
    std::string name;
    std::string text;
};

// The views window as the program makes it: panes in a split, the caption bar below, the room
// shared among them; shown (off the screen) at a size of the test's.
class ViewsWindow {
public:
    // Builds from the inside out: each file is on disk before its pane opens it, the split takes
    // the panes, the frame takes the split and the caption bar, and the room takes split and
    // frame. At least one file is needed, since the split starts from the first pane.
    ViewsWindow(const std::vector<File>& files, Arrangement arrangement, QSize size) {
        for (const File& file : files) {
            files_.push_back(std::make_unique<TemporaryFile>(file.name, file.text));
            panes_.push_back(std::shared_ptr<SourcePane>(paneOf(files_.back()->path())));
        }
        split_ = std::make_unique<toolkit::VerticalSplit>(panes_.front());
        for (std::size_t index = 1; index < panes_.size(); ++index) {
            // Each further pane is added behind a divider of its own, so three panes have two
            // dividers between them.
            split_->addChildren(std::make_shared<toolkit::DividerBar>(1.5), panes_[index]);
        }
        split_->setArrangement(arrangement);
        frame_ = std::make_unique<toolkit::AreaWithBar>(*split_, caption_);
        room_ = std::make_unique<PaneRoom>(*split_, *frame_);
        // Has to be set before show(): the window then counts as shown and gets real layouts and
        // sizes, but never appears on the screen.
        window()->setAttribute(Qt::WA_DontShowOnScreen);
        window()->resize(size);
        window()->show();
        settle();
    }
    // Members are destroyed only after this body has run, so the explicit resets take down the
    // room, the frame and the split first, in the reverse of their building. The fitted step and
    // the zoom are set through free functions and outlast the window; clearing them last keeps one
    // test's text size out of the next.
    ~ViewsWindow() {
        room_.reset();
        frame_.reset();
        split_.reset();
        setFittedStep(std::nullopt);
        resetZoom();
    }
    ViewsWindow(const ViewsWindow&) = delete;
    ViewsWindow& operator=(const ViewsWindow&) = delete;

    // Enters `name` in every pane and shows `region`, as a pick does.
    void pick(const std::string& name, RegionNumber region = 1) {
        // The order matters: the old content is cleared, the procedure is entered, and only then
        // is a region of it shown.
        for (const auto& pane : panes_) {
            pane->clear();
            pane->enter(name, ScrollMode::Centre);
            pane->at(region, ScrollMode::Centre);
        }
        // Asked for once, after every pane has its new content, so that the room is shared by what
        // all of them show now.
        room_->requestUpdate();
        settle();
    }
    // Moves within the procedure already entered, so pick() comes first. Unlike pick() it does not
    // ask the room for an update.
    void show(RegionNumber region) {
        for (const auto& pane : panes_) {
            pane->at(region, ScrollMode::Centre);
        }
        settle();
    }
    // Lets the widgets take what was queued: the panes' snapshots, layouts, the room's update.
    static void settle() {
        // Handling one event can queue another, such as a layout that follows a resize, so a
        // single pass may end too early. Eight waits of 5 ms let such chains run out, at a cost of
        // about 40 ms a call.
        for (int round = 0; round < 8; ++round) {
            QTest::qWait(5);
        }
    }
    QWidget* window() const { return frame_->widget(); }
    SourceView& view(std::size_t index) const { return viewOf(*panes_[index]); }
    SourcePane& pane(std::size_t index) const { return *panes_[index]; }
    PaneRoom& room() const { return *room_; }
    toolkit::VerticalSplit& split() const { return *split_; }
    CaptionBar& caption() { return caption_; }
    std::size_t count() const { return panes_.size(); }

private:
    // Declared first and so destroyed last: the files stay on disk for as long as the panes made
    // from them are held here.
    std::vector<std::unique_ptr<TemporaryFile>> files_;
    // Shared because the split is handed the same panes, while the tests keep reaching them by
    // index through this list.
    std::vector<std::shared_ptr<SourcePane>> panes_;
    std::unique_ptr<toolkit::VerticalSplit> split_;
    CaptionBar caption_;
    std::unique_ptr<toolkit::AreaWithBar> frame_;
    std::unique_ptr<PaneRoom> room_;
};

// Grows with the font, which lets a test compare text sizes in pixels.
int pitchOf(const SourceView& view) {
    return QFontMetrics(view.font()).lineSpacing();
}
// Kept as a fraction: rounding the width of one character would add up to a visible error over the
// columns of a whole line.
double columnOf(const SourceView& view) {
    return QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
}
// How many whole lines the pane's text area holds, and how many columns.
int linesHeld(const SourceView& view) {
    return view.visibleLineCount();
}
// Whether the pane shows every line whole: nothing to scroll either way.
bool showsEveryLineWhole(const SourceView& view) {
    return view.verticalScrollBar()->maximum() == 0 && view.horizontalScrollBar()->maximum() == 0;
}

// --- Space by need -----------------------------------------------------------------------------

const File tenLines{"ten.c", procedure("P", 10, 40)};
// Four times the lines and twice the columns of the ten-line file. The sharing tests below take
// their expected ratios, 4 and about 2, from this.
const File fortyLines{"forty.c", procedure("P", 40, 80)};
// Holds only a procedure named Other, so entering P in its pane leaves a note there instead of
// lines.
const File lacking{"lacking.c", procedure("Other", 5, 20)};

TEST(SpaceByNeed, APaneLackingTheProcedureShrinksToItsHeaderAndNote) {
    for (const Arrangement arrangement : {Arrangement::Stacked, Arrangement::Columns}) {
        ViewsWindow views({tenLines, lacking, fortyLines}, arrangement, QSize(1500, 900));
        views.pick("P");
        const SourceView& note = views.view(1);
        // Without a note the size checks below would measure nothing, so the test stops here if
        // there is none.
        ASSERT_FALSE(note.noteText().isEmpty());
        if (arrangement == Arrangement::Stacked) {
            EXPECT_EQ(linesHeld(note), 1) << "one line: the note";
        } else {
            // In columns it is the width that shrinks. It is measured in the pane's own font: at
            // least the note's width, and less than 80 pixels more.
            const int noteWidth = QFontMetrics(note.font()).horizontalAdvance(note.noteText());
            EXPECT_LT(note.viewport()->width(), noteWidth + 80) << "no wider than its note";
            EXPECT_GE(note.viewport()->width(), noteWidth) << "the note whole";
        }
    }
}

TEST(SpaceByNeed, StackedPanesShareTheHeightByTheirShownLines) {
    ViewsWindow views({tenLines, fortyLines}, Arrangement::Stacked, QSize(900, 1000));
    views.pick("P");
    // 40 shown lines against 10 give 4.0. The viewports are compared, not the whole panes, because
    // a share is given for the lines shown in them.
    const double ratio = static_cast<double>(views.view(1).viewport()->height()) /
                         views.view(0).viewport()->height();
    EXPECT_NEAR(ratio, 4.0, 0.1);
}

TEST(SpaceByNeed, ColumnsShareTheWidthByTheirLongestShownLines) {
    ViewsWindow views({tenLines, fortyLines}, Arrangement::Columns, QSize(1600, 600));
    views.pick("P");
    // 40 and 80 columns: the second pane's room is about twice the first's, their gutters and
    // margins (the same in both) aside.
    const double ratio =
        static_cast<double>(views.view(1).viewport()->width()) / views.view(0).viewport()->width();
    // The extra width that both panes need pulls the ratio below 80 / 40 = 2. If it came to ten
    // columns in each, the ratio would be 90 / 50 = 1.8.
    EXPECT_GT(ratio, 1.6);
    EXPECT_LT(ratio, 2.05);
}

TEST(SpaceByNeed, InAGridEachRowSharesItsWidthByItsLines) {
    const File wide{"wide.c", procedure("P", 10, 90)};
    const File narrow{"narrow.c", procedure("P", 10, 30)};
    // The second row mirrors the first. Were one division used for both rows, one of the two
    // expectations below would fail. Using the same file twice is no clash, as each copy gets a
    // temporary folder of its own.
    ViewsWindow views({narrow, wide, wide, narrow}, Arrangement::Grid, QSize(1600, 800));
    views.pick("P");
    EXPECT_GT(views.view(1).width(), views.view(0).width() * 2);
    EXPECT_GT(views.view(2).width(), views.view(3).width() * 2);
}

TEST(SpaceByNeed, NoPaneGetsLessThanFiveLinesOrThirtyColumns) {
    // One line of four columns beside 400 lines of 300: shared by need alone, the first pane would
    // get about 1/400 of the height, so what it does get comes from the lower limit.
    const File oneLine{"one.c", procedure("P", 1, 4)};
    const File many{"many.c", procedure("P", 400, 300)};
    ViewsWindow stacked({oneLine, many}, Arrangement::Stacked, QSize(800, 700));
    stacked.pick("P");
    EXPECT_GE(linesHeld(stacked.view(0)), SourceView::leastLinesShared);
    // The upper bound shows that the limit is only just met, and that the small pane takes no more
    // than it must from the large one.
    EXPECT_LT(linesHeld(stacked.view(0)), SourceView::leastLinesShared + 2);

    ViewsWindow columns({oneLine, many}, Arrangement::Columns, QSize(1000, 700));
    columns.pick("P");
    const SourceView& narrow = columns.view(0);
    // Measures the whole viewport in columns, gutter and margins included, which is why the upper
    // bound below leaves 12 columns of slack.
    const double columnsHeld = narrow.viewport()->width() / columnOf(narrow);
    EXPECT_GE(columnsHeld, SourceView::leastColumnsShared);
    EXPECT_LT(columnsHeld, SourceView::leastColumnsShared + 12) << "gutter and margins aside";
}

// --- Fit ---------------------------------------------------------------------------------------

// Fit found the largest step: at it every pane shows its lines whole, and one step larger one
// of them no longer does.
void expectTheLargestFit(ViewsWindow& views) {
    // Ends with the sizing back on Fit, so a caller can read fittedStep() afterwards. It returns
    // nothing because the ASSERT macros leave through a plain return.
    views.room().setTextSizing(TextSizing::Fit);
    ViewsWindow::settle();
    const std::optional<int> fitted = fittedStep();
    ASSERT_TRUE(fitted.has_value());
    // Step 0 is the lower limit and is also the result when the lines do not fit, so only a step
    // above it shows that a fit was found.
    ASSERT_GT(*fitted, 0) << "the window is large enough for a fit above the desktop's size";
    for (std::size_t index = 0; index < views.count(); ++index) {
        EXPECT_TRUE(showsEveryLineWhole(views.view(index))) << "pane " << index;
        EXPECT_EQ(views.view(index).font(), views.view(0).font()) << "one size for all";
    }
    // The zoom step is put in charge of the text size, so that one step beyond the fit can be
    // tried by hand.
    views.room().setTextSizing(TextSizing::Chosen);
    setZoomStep(*fitted + 1);
    ViewsWindow::settle();
    bool oneScrolls = false;
    for (std::size_t index = 0; index < views.count(); ++index) {
        // One pane that has to scroll is enough: the size is common to all, so the pane that runs
        // out of room first sets the limit.
        oneScrolls = oneScrolls || !showsEveryLineWhole(views.view(index));
    }
    EXPECT_TRUE(oneScrolls) << "a step more than " << *fitted << " would cut a pane";

    // Undoes the step tried above before Fit takes over again.
    resetZoom();
    views.room().setTextSizing(TextSizing::Fit);
    ViewsWindow::settle();
}

TEST(Fit, TheTextIsAsLargeAsShowsEveryPanesLinesWhole) {
    ViewsWindow views({tenLines, lacking, fortyLines}, Arrangement::Columns, QSize(1400, 800));
    views.pick("P");
    expectTheLargestFit(views);
    EXPECT_GT(pitchOf(views.view(0)), QFontMetrics(desktopFixedFont()).lineSpacing());
}

TEST(Fit, FollowsTheWindowsSizeTheArrangementAndTheProcedure) {
    // This file has both procedures while the forty-line file has only P, so picking Q changes
    // what both panes need.
    const File shortOne{"short.c", procedure("P", 10, 40) + procedure("Q", 30, 20)};
    ViewsWindow views({shortOne, fortyLines}, Arrangement::Columns, QSize(1200, 700));
    views.pick("P");
    expectTheLargestFit(views);
    // Read before the window grows; the fit at 1800 by 1200 has to be above this one from 1200 by
    // 700.
    const int small = *fittedStep();

    views.window()->resize(1800, 1200);
    ViewsWindow::settle();
    expectTheLargestFit(views);
    EXPECT_GT(*fittedStep(), small);

    views.split().setArrangement(Arrangement::Stacked);
    // The new arrangement is followed by an explicit request, whereas the resize above was left to
    // be noticed without one.
    views.room().requestUpdate();
    expectTheLargestFit(views);

    views.pick("Q"); // the second file lacks Q: its note
    expectTheLargestFit(views);
}

TEST(Fit, NeverBelowTheDesktopSize) {
    const File tall{"tall.c", procedure("P", 400, 30)};
    ViewsWindow views({tall, tenLines}, Arrangement::Stacked, QSize(800, 600));
    views.pick("P");
    views.room().setTextSizing(TextSizing::Fit);
    ViewsWindow::settle();
    // The comparison also fails if no step is set at all: Fit has to be in force and resting at 0,
    // not switched off.
    EXPECT_EQ(fittedStep(), 0);
    EXPECT_EQ(views.view(0).font(), desktopFixedFont());
    EXPECT_GT(views.view(0).verticalScrollBar()->maximum(), 0) << "it scrolls as before";
}

TEST(Fit, KeepsRoomForTheTallestCaptionOfTheWalk) {
    ViewsWindow views({tenLines, fortyLines}, Arrangement::Stacked, QSize(1400, 1500));
    views.pick("P");
    views.room().setTextSizing(TextSizing::Fit);
    ViewsWindow::settle();
    // The baseline, taken while no captions have been announced to the room.
    const int withoutCaptions = *fittedStep();
    const std::string caption =
        "The pivot is the last element; the elements not above it go to its left, the others "
        "to its right, and it ends between them in its final place.";
    // The long caption is second in the list, so room reserved by the first entry alone would be
    // too little.
    views.room().setCaptions({"Short.", caption});
    views.room().requestUpdate();
    views.caption().setCaption(caption);
    ViewsWindow::settle();
    EXPECT_LT(*fittedStep(), withoutCaptions);
    // Checked with the long caption on show, when the panes have the least height left.
    for (std::size_t index = 0; index < views.count(); ++index) {
        EXPECT_TRUE(showsEveryLineWhole(views.view(index))) << "pane " << index;
    }
}

// --- Sideways ----------------------------------------------------------------------------------

// Region 1 is a line of 200 columns whose text starts at column 150; region 2 a short one.
const File wideRegion{"wide.java", "class Wide { // @proc Wide\n" + std::string(150, ' ') +
                                       "int far = compute(alpha, beta, gamma, delta); // @1\n"
                                       "    int near = 1; // @2\n"
                                       "} // @endproc\n"};

TEST(Sideways, ARegionWiderThanItsPaneScrollsSoItsTextStartsInViewAndBack) {
    // Named Wide as well, so that all three panes enter the procedure and the middle one keeps
    // only a share of the width.
    const File other{"other.c", procedure("Wide", 6, 30)};
    ViewsWindow views({other, wideRegion, other}, Arrangement::Columns, QSize(1200, 500));
    views.pick("Wide", 1);
    SourceView& wide = views.view(1);
    const int scrolled = wide.horizontalScrollBar()->value();
    // The line is indented by 150 spaces, so its text starts that many space widths from the left,
    // in the same pixels the scroll bar counts.
    const double textStart = 150 * QFontMetricsF(wide.font()).horizontalAdvance(QLatin1Char(' '));
    EXPECT_GT(scrolled, 0);
    EXPECT_LE(scrolled, textStart) << "the text's start is not cut off at the left";
    // With the text starting at 1200 pixels in a viewport of 400, for example, values from 1001 to
    // 1200 pass: the start lies in the left half of the view.
    EXPECT_LT(textStart - scrolled, wide.viewport()->width() / 2.0) << "it starts in view";

    views.show(2);
    EXPECT_EQ(wide.horizontalScrollBar()->value(), 0) << "a region that fits: back to the left";
}

// Marks and comments they empty take up bytes of the file, none of the pane's width.
TEST(Sideways, APaneWhoseShownLinesFitHasNothingToScrollSideways) {
    // The marked line is 115 characters long in the file, but only the 10 of "int x = 1;" are
    // shown. A width taken from the file's line would leave something to scroll.
    TemporaryFile file("marks.c", "/* @proc Marked */\nint x = 1; /* " + std::string(60, ' ') +
                                      "@1 @2 @3 @4 @5 @6 @7 @8 @9 @10 @11 @12 */\n"
                                      "/* @endproc */\n");
    const auto pane = paneOf(file.path());
    SourceView& view = viewOf(*pane);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(400, 200);
    view.show();
    pane->enter("Marked", ScrollMode::Centre);
    pane->at(1, ScrollMode::Centre);
    ViewsWindow::settle();
    ASSERT_EQ(view.lineText(0).toStdString(), "int x = 1;");
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    // Means something only because the view was shown above; in a hidden view the bar would be
    // invisible in any case.
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}

// --- The caption bar ---------------------------------------------------------------------------

const std::string twoLineCaption = "Does a[j] belong left of the pivot? If so, it is swapped "
                                   "to the end of the left part, which grows by one.";

QLabel& labelOf(CaptionBar& bar) {
    // The cast to a reference throws if the bar's widget is no QLabel, so the test fails there
    // instead of reading a wrong object.
    return dynamic_cast<QLabel&>(*bar.widget());
}

TEST(CaptionBarRoom, TheBarTakesItsWrappedHeightBeforeThePanesShareTheRest) {
    // Four stacked panes whose least heights together are more than the window has.
    ViewsWindow views({tenLines, tenLines, tenLines, tenLines}, Arrangement::Stacked,
                      QSize(500, 260));
    views.caption().setCaption(twoLineCaption);
    ViewsWindow::settle();
    QLabel& label = labelOf(views.caption());
    EXPECT_EQ(label.text().toStdString(), twoLineCaption) << "not cut";
    EXPECT_EQ(label.height(), label.heightForWidth(label.width()));
    // QRect counts its bottom row as part of itself, so a label flush with the lower edge of a
    // window 260 high ends at 259.
    EXPECT_EQ(label.geometry().bottom(), views.window()->height() - 1);
}

TEST(CaptionBarRoom, ACaptionTallerThanAThirdOfTheWindowIsCutAtALineEnd) {
    ViewsWindow views({tenLines}, Arrangement::Stacked, QSize(420, 300));
    std::string caption;
    for (int sentence = 0; sentence < 8; ++sentence) {
        caption += twoLineCaption + " ";
    }
    // Drops the space after the last sentence, so the caption ends in its full stop.
    caption.pop_back();
    views.caption().setCaption(caption);
    ViewsWindow::settle();
    QLabel& label = labelOf(views.caption());
    EXPECT_EQ(label.height(), 100) << "a third of the window";
    const std::string shown = label.text().toStdString();
    const std::string ellipsis = "\u2026";
    ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_TRUE(caption.starts_with(kept)) << shown;
    // If "Does a[j]" were all that was kept, its 9 bytes would make caption[9] the character after
    // it, a space. A cut inside a word would find a letter here.
    EXPECT_EQ(caption[kept.size()], ' ') << "cut between words";
    // Wraps the shown text again in the label's width less 6 pixels at each side, and allows it
    // the height less 12: 88 of the 100 pixels.
    EXPECT_LE(QFontMetrics(label.font())
                  .boundingRect(label.contentsRect().adjusted(6, 0, -6, 0), Qt::TextWordWrap,
                                label.text())
                  .height(),
              label.height() - 12)
        << "what is shown fits";
    EXPECT_EQ(views.window()->accessibleDescription().toStdString(), caption) << "told whole";

    // A window so low that a third of it holds no line: the bar keeps its first line.
    views.window()->resize(420, 60);
    ViewsWindow::settle();
    const std::string firstLine = label.text().toStdString();
    EXPECT_EQ(label.height(), label.minimumSizeHint().height());
    // The ellipsis takes three bytes, so more than 13 in all means that some words of the caption
    // are left, not the ellipsis alone.
    EXPECT_GT(firstLine.size(), ellipsis.size() + 10) << firstLine;
    EXPECT_TRUE(firstLine.ends_with(ellipsis)) << firstLine;
}

// --- The header --------------------------------------------------------------------------------

// A header at a width that holds its whole text less `narrowerBy` "x"s.
PaneHeader::Shown shownNarrowerBy(int narrowerBy) {
    // Declared before the header, and so destroyed after it. The other way round, the parent would
    // delete a child that lives on the stack.
    QWidget parent;
    PaneHeader header(&parent);
    const QString name = QStringLiteral("examples/sorting/quicksort.c");
    const QString kept = QStringLiteral(" \u2014 Partition \u2014 step 5 of 5");
    const QString rest = QStringLiteral(" \u2014 region 5, lines 44\u201345");
    header.setText(name, name + kept, rest);
    QFont bold = header.font();
    bold.setBold(true);
    const QFontMetrics metrics(header.font());
    // The name is measured in bold and the other two parts in the plain font; measured all in one
    // font, the text would not come out at its exact width.
    const int whole =
        QFontMetrics(bold).horizontalAdvance(name) + metrics.horizontalAdvance(kept + rest);
    return header.shownAt(whole - narrowerBy * metrics.horizontalAdvance(QLatin1Char('x')));
}

// The audience reads which file and which step: the lines go first, then the folders typed
// before the file's name, then the procedure; the file's own name and the step stay.
TEST(HeaderWidth, TheLinesGoFirstThenTheFoldersThenTheProcedure) {
    const std::string ellipsis = "\u2026";
    const PaneHeader::Shown wide = shownNarrowerBy(0);
    EXPECT_EQ(wide.fileName.toStdString(), "examples/sorting/quicksort.c");
    EXPECT_EQ(wide.kept.toStdString(), " \u2014 Partition \u2014 step 5 of 5");
    EXPECT_EQ(wide.rest.toStdString(), " \u2014 region 5, lines 44\u201345");

    // The part with the lines has 24 characters, so a shortage of six is met from it alone and the
    // rest stays untouched.
    const PaneHeader::Shown linesCut = shownNarrowerBy(6);
    EXPECT_EQ(linesCut.fileName, wide.fileName);
    EXPECT_EQ(linesCut.kept, wide.kept);
    EXPECT_TRUE(linesCut.rest.toStdString().ends_with(ellipsis));
    EXPECT_LT(linesCut.rest.size(), wide.rest.size());

    // Thirty is more than that part can give: it goes entirely, and the name loses folders from
    // its front.
    const PaneHeader::Shown foldersCut = shownNarrowerBy(30);
    EXPECT_EQ(foldersCut.kept, wide.kept);
    EXPECT_TRUE(foldersCut.rest.isEmpty());
    EXPECT_TRUE(foldersCut.fileName.toStdString().starts_with(ellipsis));
    EXPECT_TRUE(foldersCut.fileName.toStdString().ends_with("/quicksort.c"));

    // Now the folders are gone down to the last slash, and the procedure's name is shortened from
    // its end, keeping at least its P.
    const PaneHeader::Shown procedureCut = shownNarrowerBy(38);
    EXPECT_EQ(procedureCut.fileName.toStdString(), ellipsis + "quicksort.c");
    EXPECT_TRUE(procedureCut.kept.toStdString().ends_with(" \u2014 step 5 of 5"));
    EXPECT_TRUE(procedureCut.kept.toStdString().starts_with(" \u2014 P"));
    EXPECT_NE(procedureCut.kept.indexOf(QStringLiteral("\u2026")), -1);

    // The procedure has gone together with its dash, so the step follows the file's name directly.
    // Only its beginning is checked, as its end may be cut.
    const PaneHeader::Shown stepCut = shownNarrowerBy(48);
    EXPECT_EQ(stepCut.fileName.toStdString(), ellipsis + "quicksort.c");
    EXPECT_TRUE(stepCut.kept.toStdString().starts_with(" \u2014 step 5")) << "the step, cut last";
}

} // namespace
} // namespace sourcepane
