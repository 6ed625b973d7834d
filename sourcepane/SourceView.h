// The widget that draws a source pane: the entered procedure's lines, a gutter, the highlight.
#pragma once

#include "Highlighter.h"
#include "PaneModel.h"
#include "PanePalette.h"
#include "Zoom.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QFutureWatcher>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAccessibleEvent;

namespace sourcepane {

class PaneHeader;
class SyntaxJob;
struct SyntaxWork;

// How the panes pass their accessibility updates on: QAccessible::updateAccessibility unless
// replaced. Qt hands updates to an update handler (QAccessible::installUpdateHandler) only while
// assistive technology is active, which it never is on the offscreen platform the tests run on,
// so tests replace this instead to see what a screen reader would be told.
using AccessibilityUpdate = void (*)(QAccessibleEvent* event);
// Replaces it and returns the one before; null restores Qt's. GUI thread only.
AccessibilityUpdate setAccessibilityUpdate(AccessibilityUpdate update);

// A custom-painted scroll area that draws a pane model's snapshots and nothing of its own making:
// the decoded lines of the entered procedure only, a header on top that does not scroll (see
// PaneModel::headerText), a gutter of the file's line numbers on the left, the text on the
// right, never wrapped (long lines scroll sideways), coloured by its syntax. Painting costs time
// in proportion to the visible lines. GUI thread only.
//
// Syntax colouring costs far more than drawing (tens of microseconds a line), so it runs on a
// background thread shared by all panes (see SyntaxThread.h), one job per new set of lines,
// started when a snapshot brings them: the lines are drawn plain until the job's spans arrive, a
// moment later. A job whose lines have been replaced or whose widget is gone is cancelled between
// two lines.
//
// Highlighted lines are drawn in the palette's HighlightedText on its Highlight, whatever their
// syntax (bold and italic stay), each moved as far as keeps its contrast (see PanePalette.h):
// the palette's own pair is the one combination likely to read well in every theme, and the
// region is the one thing the pane is for, so it must stand out the same way in every language.
class SourceView : public QAbstractScrollArea, private ZoomFollower {
    Q_OBJECT
public:
    // Starts from `first`, the model's first snapshot; its file name is the accessible name.
    // `fileName` is the file's name as opened, which the syntax colouring goes by.
    // `naturalHeightInLines` text lines (plus margins and the header) make up sizeHint's height.
    // Takes the current zoom step (see Zoom.h).
    SourceView(const PaneSnapshot& first, const std::string& fileName, int naturalHeightInLines);
    ~SourceView() override;

    // Takes `snapshot` as what to draw: decodes its lines when they are new, scrolls as it asks,
    // sets the header and the accessible description, tells assistive technology of a change and
    // schedules a repaint. Called on the GUI thread with uiLock held (the pane queues it through
    // toolkit::queueGuarded). Costs time in proportion to the entered procedure when its lines
    // changed (decoding; the colouring is queued for the background), else to the highlighted
    // lines.
    void showSnapshot(PaneSnapshot snapshot);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the widget currently shows, for tests.
    int lineCount() const { return static_cast<int>(lines_.size()); }
    const QString& lineText(int index) const { return lines_.at(index).text; }
    std::uint32_t lineNumber(int index) const { return lines_.at(index).lineNumber; }
    const std::vector<std::size_t>& highlightedLines() const { return highlightedLines_; }
    // Whether the lines outside the highlight are drawn dimmed (see PaneSnapshot::dimming).
    Dimming dimming() const { return dimming_; }
    // The grey note shown instead of lines, empty when there is none.
    const QString& noteText() const { return noteText_; }
    // The text the header shows, and the header itself (a child above the viewport).
    const QString& headerText() const { return headerText_; }
    const QWidget& header() const;
    // Where each run of one style of a shown line starts, in pixels from the line's start, its
    // text and its element (an index into PaneColours::syntax, or -1 for plain text), as the
    // line was last painted; empty before that.
    struct RunPlace {
        qreal start = 0;
        QString text;
        int element = -1;
    };
    std::vector<RunPlace> runPlaces(int index) const;
    // The syntax spans of a shown line: empty until the background job has come that far, and
    // for a plain file.
    const LineSyntax& lineSyntax(int index) const;
    // True from the moment new lines are shown until their spans have arrived.
    bool syntaxIsPending() const { return syntaxPending_; }
    // The first line at the top of the text area, and how many whole lines fit below it.
    int firstVisibleLine() const;
    int visibleLineCount() const;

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
    struct Line {
        std::uint32_t lineNumber = 0;
        QString text;
        int measuredWidth = -1; // pixels, once the line has been painted
        // Made when the line is first painted, again when its spans arrive or the font, the
        // palette or the spans change.
        std::vector<Run> runs;
        bool runsReady = false;
        bool runsHaveSyntax = false; // made from the line's spans rather than as plain text
        Shaped number;               // the gutter's number, shaped when first painted
        bool numberReady = false;
    };

    // Sets the fonts for the current zoom step: the desktop's fixed-width font for the text and
    // its general font for the header, both grown or shrunk by the step.
    void applyZoom() override;
    void decodeLines(const std::vector<ShownLine>& shownLines);
    void startSyntaxJob();
    void takeSyntax();
    void cancelSyntaxJob();
    void announceChange();
    void layoutHeader();
    void drawLineText(QPainter& painter, int index, QPoint origin, bool highlighted);
    void makeRuns(Line& line, const LineSyntax& spans, bool hasSyntax) const;
    static Shaped shape(const QString& text, const QFont& font);
    const QFont& runFont(int element) const;
    void forgetRuns();
    void measureFont();
    int gutterWidth() const;
    int headerHeight() const;
    int textAreaWidth() const;
    void updateScrollRanges();
    void scrollHighlightIntoView();
    bool isHighlighted(std::size_t index) const;

    QString fileName_;
    PaneHeader* header_; // a child, deleted with the widget
    QString headerText_;
    // The lines drawn, decoded from shownLinesSource_; kept to tell when the lines change.
    std::shared_ptr<const std::vector<ShownLine>> shownLinesSource_;
    std::vector<Line> lines_;
    std::vector<std::size_t> highlightedLines_;
    Dimming dimming_ = Dimming::None;
    QString noteText_;
    std::vector<LineSyntax> syntax_; // of the first lines, as far as the job has come
    PaneColours colours_;            // from the palette, kept to the contrast figures
    QFont boldFont_;
    QFont italicFont_;
    // The language and its highlighter, shared with the background jobs (which alone use the
    // highlighter) so that it outlives the widget while a job still runs.
    std::shared_ptr<SyntaxWork> syntaxWork_;
    // The job for the lines shown, null when there are none; the watcher hears when it is done.
    std::shared_ptr<SyntaxJob> syntaxJob_;
    QFutureWatcher<void> syntaxWatcher_;
    bool syntaxPending_ = false;
    int naturalHeightInLines_;
    int tabWidth_; // the file's, the same in every snapshot
    int gutterDigits_ = 3;
    // The widest line in pixels: estimated from its length when decoded, widened when a wider
    // line is painted (measuring every line up front would cost far more than drawing).
    int contentWidth_ = 0;
    int lineSpacing_ = 1;
    int ascent_ = 0;
    int characterWidth_ = 1;
    // Set by a scroll to the highlight, cleared by the next paint: until the widget has been
    // painted its size may not be final, so every resize scrolls to the highlight again.
    bool rescrollOnResize_ = false;
};

} // namespace sourcepane
