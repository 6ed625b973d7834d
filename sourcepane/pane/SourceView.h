// The widget that draws a source pane: the entered procedure's lines, a gutter, the highlight.
#pragma once

#include "PaneHeader.h"
#include "SyntaxThread.h"
#include "Zoom.h"
#include "sourcepane/annotations/PaneModel.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/PanePalette.h"

#include "toolkit/RoomShares.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QAccessibleEvent;
class QAccessibleInterface;

namespace sourcepane {

// How the panes pass their accessibility updates on: QAccessible::updateAccessibility unless
// replaced. Qt hands updates to an update handler (QAccessible::installUpdateHandler) only while
// assistive technology is active, which it never is on the offscreen platform the tests run on,
// so tests replace this instead to see what a screen reader would be told.
using AccessibilityUpdate = void (*)(QAccessibleEvent* event);
// Replaces it and returns the one before; null restores Qt's. GUI thread only.
AccessibilityUpdate setAccessibilityUpdate(AccessibilityUpdate update);

// A custom-painted scroll area that draws a pane model's snapshots and nothing of its own making:
// the entered procedure's lines, a header on top that does not scroll (see
// PaneModel::headerText), a gutter of the file's line numbers on the left, the text on the
// right, never wrapped (long lines scroll sideways), coloured by its syntax. It draws from the
// model's lines (see ProcedureLines.h) on demand: it makes, shapes and keeps only the lines in
// view and up to shapedCacheLines around them, so what it costs follows what is on screen, not the
// length of the procedure. GUI thread only.
//
// Syntax colouring costs far more than drawing (tens of microseconds a line), so it runs on a
// background thread shared by all panes (see SyntaxThread.h), one job per set of lines shown: the
// widget asks it for the lines in view and a screen around them that it has no colours for, the
// job colours those first, then onward, and the lines are drawn plain until their spans arrive,
// a moment later. The spans of at most syntaxCacheLines lines are kept, those farthest from the
// view let go first. A job whose lines have been replaced or whose widget is gone is cancelled
// between two lines.
//
// Highlighted lines are drawn in the palette's HighlightedText on its Highlight, whatever their
// syntax (bold and italic stay), each moved as far as keeps its contrast (see PanePalette.h):
// the palette's own pair is the one combination likely to read well in every theme, and the
// region is the one thing the pane is for, so it must stand out the same way in every language.
class SourceView : public QAbstractScrollArea, private ZoomFollower {
    Q_OBJECT
public:
    // Who placed the view last: a scroll to the highlight, or the user.
    enum class ScrollOwner { Highlight, User };

    // The most lines whose spans are kept: the lines a job colours onward from the view, on
    // either side, and a margin.
    static constexpr std::size_t syntaxCacheLines = 2 * syntaxLinesOnward + 1024;
    // The most lines kept made and shaped, those nearest the view: a Step to lines shaped
    // already costs no shaping (a few microseconds a line saved, about 2 KB a line kept).
    static constexpr std::size_t shapedCacheLines = 2048;

    // Starts from `first`, the model's first snapshot; its file name is the accessible name.
    // `fileName` is the file's name as opened, which the syntax colouring goes by.
    // `naturalHeightInLines` text lines (plus margins and the header) make up sizeHint's height.
    // Takes the current zoom step (see Zoom.h).
    SourceView(const PaneSnapshot& first, const std::string& fileName, int naturalHeightInLines);
    ~SourceView() override;

    // Takes `snapshot` as what to draw: forgets the lines it made when the lines are new, scrolls
    // as it asks, sets the header and the accessible description, tells assistive technology of a
    // change, asks for the colours of the lines now in view and schedules a repaint. Called on
    // the GUI thread with uiLock held (the pane queues it through toolkit::queueGuarded). Costs
    // time in proportion to the header, not to the lines.
    void showSnapshot(PaneSnapshot snapshot);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The room this pane needs to show every line of `model` (its own model, which the widget
    // may not have taken yet) whole at the text step `step` (see Zoom.h): its frame, header,
    // margins and gutter, and its lines' height and its widest line's width, at least
    // leastLinesShared lines and leastColumnsShared columns of it. A pane that shows a note
    // instead of lines needs its header and the note's one line, exactly. Costs a font look-up
    // at that size and, once for each procedure, a pass over its lines (see
    // PaneModel::widestShownColumns).
    toolkit::PaneNeed needAt(int step, const PaneModel& model) const;
    static constexpr int leastLinesShared = 5;
    static constexpr int leastColumnsShared = 30;

    // What the widget currently shows, for tests and the benchmark. Each line is made when asked
    // for.
    int lineCount() const { return static_cast<int>(lines_->size()); }
    QString lineText(int index) const;
    std::uint32_t lineNumber(int index) const;
    std::span<const ShownLineRange> highlightedRanges() const { return highlighted_; }
    // The highlighted lines one by one, ascending; costs time in proportion to them.
    std::vector<std::size_t> highlightedLines() const;
    // Whether the lines outside the highlight are drawn dimmed (see PaneSnapshot::dimming).
    Dimming dimming() const { return dimming_; }
    // The grey note shown instead of lines, empty when there is none.
    const QString& noteText() const { return noteText_; }
    // The pane's accessible description, the model's header text; and the header itself (a
    // child above the viewport), which shows the audience's part of it.
    const QString& headerText() const { return headerText_; }
    const PaneHeader& header() const;
    // Where each run of one style of a shown line starts, in pixels from the line's start, its
    // text and its element (an index into PaneColours::syntax, or -1 for plain text), as the
    // line was last painted; empty before that.
    struct RunPlace {
        qreal start = 0;
        QString text;
        int element = -1;
    };
    std::vector<RunPlace> runPlaces(int index) const;
    // The syntax spans of a shown line: empty until the background job has come that far, for a
    // line whose spans were let go (far from the view), and for a plain file.
    const LineSyntax& lineSyntax(int index) const;
    // True from the moment new lines are shown, or lines without colours come into view, until
    // the job has coloured what it was asked for and onward, and the widget has its spans.
    bool syntaxIsPending() const;
    // How many lines the widget keeps made and shaped, and how many lines' spans: bounded by the
    // view, whatever the procedure's length.
    std::size_t shapedLineCount() const { return shaped_.size(); }
    std::size_t colouredLineCount() const { return syntax_.size(); }
    // The first line at the top of the text area, and how many whole lines fit below it.
    int firstVisibleLine() const;
    int visibleLineCount() const;
    // The height of every line's box (see lineBand), and the x at which every line's text starts.
    int lineHeight() const { return lineSpacing_; }
    int textStart() const;

    // What assistive technology reads of the lines (see SourceViewAccessible.h): the lines in
    // view, the element of the `inView`th of them (kept by the widget until its lines change,
    // null past the last), and where a shown line stands among them (-1 when out of view).
    int accessibleLineCount() const;
    QAccessibleInterface* accessibleLine(int inView);
    int accessibleLineIndex(std::size_t index) const;
    // A line's text as a screen reader is told it ("20 lines left out" for the line standing for
    // lines left out), and its description ("line 42").
    QString accessibleLineText(std::size_t index) const;
    QString accessibleLineDescription(std::size_t index) const;
    // The band shown line `index` is drawn in, in the viewport's coordinates: its box, which
    // holds its glyphs and which its bar fills when it is lit.
    QRect lineBand(std::size_t index) const;
    // Whether `lines` are the lines the widget shows now.
    bool showsLines(const std::shared_ptr<const ProcedureLines>& lines) const {
        return lines == lines_;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A text shaped once, as the glyphs to draw: drawing them again costs no shaping.
    struct Shaped {
        QList<QGlyphRun> glyphs; // placed with their top at 0
        qreal ascent = 0;        // the baseline, below the top
        qreal width = 0;
    };
    // A run of one style of a line's text.
    struct Run {
        qreal offset = 0; // pixels from the start of the line: the runs before, each in its font
        int element = -1; // index into colours_.syntax, or -1 for plain text
        qsizetype length = 0; // characters of the line's text
        Shaped shaped;
    };
    // One shown line as it is drawn: made from the model's lines when it comes into view, again
    // when its spans arrive or the font, the palette or the spans change.
    struct ShapedLine {
        std::vector<Run> runs;
        bool hasSyntax = false; // made from the line's spans rather than as plain text
        // The line stands for lines left out ("⋯ 20 lines"): drawn dimmed, with no number, as it
        // is no line of the file.
        bool standsForLinesLeftOut = false;
        Shaped number; // the gutter's number
        int width = 0; // pixels, the runs' advances together
    };

    // Sets the fonts for the current zoom step: the desktop's fixed-width font for the text and
    // its general font for the header, both grown or shrunk by the step.
    void applyZoom() override;
    void showLines(std::shared_ptr<const ProcedureLines> lines);
    void startSyntaxJob();
    void takeSyntax();
    void cancelSyntaxJob();
    // Asks the job for the lines in view and a screen on either side that have no spans yet.
    void askForColours();
    // Lets go of the shaped lines and spans farthest from the view, beyond the caches' bounds.
    void trimCaches();
    template <typename Cache>
    static void eraseFarFromView(Cache& cache, std::size_t bound, std::size_t centre);
    void announceChange();
    void showHeader(const PaneSnapshot& snapshot);
    void layoutHeader();
    // The one place a line is made ready to draw: its text decoded, cut into runs by its spans,
    // each run shaped in its own font and placed.
    ShapedLine shapeLine(std::size_t index) const;
    const ShapedLine& shapedLine(std::size_t index);
    // The one place a line's text is drawn, its baseline's start at `origin`.
    void drawLine(QPainter& painter, const ShapedLine& line, QPoint origin, bool highlighted);
    static Shaped shape(const QString& text, const QFont& font);
    // A line's box in a pane whose text is in `text`: its baseline below its top, and how far
    // apart the lines stand.
    struct LineBox {
        int ascent = 0;
        int pitch = 1;
    };
    static LineBox lineBoxOf(const QFont& text);
    const QFont& runFont(int element) const;
    void forgetShapes();
    void measureFont();
    int gutterWidth() const;
    int headerHeight() const;
    int textAreaWidth() const;
    // The width the lines are thought to need before they are drawn: their longest length in
    // bytes times the width of a digit.
    int estimatedContentWidth() const;
    void updateScrollRanges();
    // The rule of a Step: the highlighted lines centred in the view when they fit, else the
    // first of them at the top; nothing without a highlight.
    void scrollHighlightIntoView();
    // After the pane's size or text size changed: the ranges follow, and the highlight is
    // brought back into view by the rule of a Step.
    void keepHighlightInView();
    // The user moved the vertical scroll bar (a drag, a click, the wheel): the view is theirs
    // until the next scroll to the highlight.
    void takeScrollByUser(int action);
    // Sideways: the highlighted lines in view scrolled so their text starts in view, and as much
    // of it as the pane is wide; back to the left edge when they fit whole.
    void scrollHighlightSideways();
    bool isHighlighted(std::size_t index) const;
    // Lets go of the lines' elements for assistive technology: when the lines change, when far
    // ones pile up, and when the widget goes.
    void forgetAccessibleLines();
    void forgetAccessibleLinesOutOfView();

    QString fileName_;
    PaneHeader* header_; // a child, deleted with the widget
    QString headerText_;
    // The lines drawn: never null, immutable, the same object as long as the lines are the same.
    std::shared_ptr<const ProcedureLines> lines_;
    std::span<const ShownLineRange> highlighted_; // into *lines_
    QString noteText_;
    // The lines in view and around them, made and shaped; and the spans the job handed back.
    std::unordered_map<std::size_t, ShapedLine> shaped_;
    std::unordered_map<std::size_t, LineSyntax> syntax_;
    Dimming dimming_ = Dimming::None;
    PaneColours colours_; // from the palette, kept to the contrast figures
    QFont boldFont_;
    QFont italicFont_;
    // The language and its highlighter, shared with the background jobs (which alone use the
    // highlighter) so that it outlives the widget while a job still runs.
    std::shared_ptr<SyntaxWork> syntaxWork_;
    // The job for the lines shown, null when there are none.
    std::shared_ptr<SyntaxJob> syntaxJob_;
    // Called on the GUI thread for each batch the job announces. The job reaches it through a
    // weak pointer, so an announcement that arrives after the widget is gone finds nobody.
    std::shared_ptr<std::function<void()>> syntaxReceiver_;
    // The lines last asked for, while the job may still be colouring them.
    std::optional<ShownLineRange> askedLines_;
    bool plainSyntax_ = false; // the job found the language colours nothing
    int naturalHeightInLines_;
    int tabWidth_; // the file's, the same in every snapshot
    int gutterDigits_ = 3;
    // The widest line in pixels: from the snapshot's widest shown line when the lines are new,
    // widened when a wider line is drawn (shaping every line up front would cost far more than
    // drawing).
    int contentWidth_ = 0;
    std::optional<std::size_t> widestLineColumns_; // from the snapshot
    int lineSpacing_ = 1;
    int ascent_ = 0;
    int characterWidth_ = 1;
    // The elements made for lines for assistive technology, by shown line: only while it asks.
    std::unordered_map<std::size_t, QAccessible::Id> accessibleLines_;
    // Whether the view still stands where the last scroll to the highlight put it: from that
    // scroll until the user scrolls the pane. While it does, a change of the viewport alone (a
    // scroll bar shown or hidden) puts the highlight back where a Step puts it, too.
    ScrollOwner scrollOwner_ = ScrollOwner::User;
    // The widget's own size at the last resize: a change of it is a change of the pane's size,
    // which brings the highlight back into view whoever scrolled last.
    QSize paneSize_;
};

} // namespace sourcepane
