// The widget that draws a pane's snapshots: the gutter and the coloured text, scrolling, and what
// assistive technology is told.
#include "SourceView.h"

#include "LineDecoding.h"
#include "PaneHeader.h"
#include "SyntaxThread.h"

#include "toolkit/StringConversion.h"

#include <QAccessible>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace sourcepane {

namespace {

// Pixels between the frame and the first line, and around the gutter's numbers.
constexpr int topMargin = 2;
constexpr int gutterPadding = 6;
constexpr int gutterMarkerWidth = 3;
constexpr int textMargin = 6;
constexpr int fewestGutterDigits = 3;
constexpr int naturalWidthInColumns = 80;
constexpr int minimumHeightInLines = 3;

int digitCount(std::uint32_t number) {
    int digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

const LineSyntax noSyntax;

AccessibilityUpdate replacedAccessibilityUpdate = nullptr; // GUI thread only

} // namespace

AccessibilityUpdate setAccessibilityUpdate(AccessibilityUpdate update) {
    return std::exchange(replacedAccessibilityUpdate, update);
}

SourceView::SourceView(const PaneSnapshot& first, const std::string& fileName,
                       int naturalHeightInLines)
    : fileName_(toolkit::toQString(first.fileName)), header_(new PaneHeader(this)),
      headerText_(toolkit::toQString(first.headerText)), shownLinesSource_(first.lines),
      syntaxWork_(std::make_shared<SyntaxWork>()), naturalHeightInLines_(naturalHeightInLines),
      tabWidth_(first.tabWidth) {
    // The language goes by the name as it is; the eye and assistive technology get it printable.
    syntaxWork_->fileName = fileName;
    setAccessibleName(fileName_);
    setAccessibleDescription(headerText_);
    header_->setText(fileName_, headerText_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel of the viewport is painted, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    colours_ = paneColoursFor(palette());
    connect(&syntaxWatcher_, &QFutureWatcherBase::progressValueChanged, this,
            &SourceView::takeSyntax);
    connect(&syntaxWatcher_, &QFutureWatcherBase::finished, this, &SourceView::takeSyntax);
    applyZoom();
}

SourceView::~SourceView() {
    cancelSyntaxJob();
}

void SourceView::applyZoom() {
    header_->setFont(zoomedFont(QGuiApplication::font()));
    setFont(zoomedFont(desktopFixedFont()));
    measureFont();
    layoutHeader();
    updateScrollRanges();
    updateGeometry();
    viewport()->update();
}

void SourceView::showSnapshot(PaneSnapshot snapshot) {
    const bool linesChanged = snapshot.lines != shownLinesSource_;
    if (linesChanged) {
        shownLinesSource_ = std::move(snapshot.lines);
        decodeLines(*shownLinesSource_);
        startSyntaxJob();
    }
    highlightedLines_ = std::move(snapshot.highlightedLines);
    dimming_ = snapshot.dimming;
    noteText_ = toolkit::toQString(snapshot.noteText);
    headerText_ = toolkit::toQString(snapshot.headerText);
    header_->setText(fileName_, headerText_);
    if (snapshot.changed) {
        announceChange();
    }

    updateScrollRanges();
    if (linesChanged) {
        horizontalScrollBar()->setValue(0);
    }
    switch (snapshot.scroll) {
    case ScrollRequest::Keep:
        break;
    case ScrollRequest::Top:
        rescrollOnResize_ = false;
        verticalScrollBar()->setValue(0);
        break;
    case ScrollRequest::HighlightInView:
        scrollHighlightIntoView();
        // Before the first paint the widget may not have its final size yet (at start-up the
        // update runs before the window is laid out): scroll again on every resize until then.
        rescrollOnResize_ = true;
        break;
    }
    viewport()->update();
}

// A screen reader reads the description of the pane in focus when it changes; every step is
// told, even one whose text is the same as before (the same region shown again). Qt's own
// setAccessibleDescription tells nobody, so the event is raised here.
void SourceView::announceChange() {
    setAccessibleDescription(headerText_);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    if (replacedAccessibilityUpdate != nullptr) {
        replacedAccessibilityUpdate(&event);
        return;
    }
    QAccessible::updateAccessibility(&event);
}

void SourceView::decodeLines(const std::vector<ShownLine>& shownLines) {
    lines_.clear();
    lines_.reserve(shownLines.size());
    std::uint32_t largestLineNumber = 0;
    contentWidth_ = 0;
    for (const ShownLine& shownLine : shownLines) {
        Line line;
        line.lineNumber = shownLine.lineNumber;
        line.text = decodeShownLine(shownLine.text, tabWidth_);
        contentWidth_ =
            std::max(contentWidth_, static_cast<int>(line.text.size()) * characterWidth_);
        largestLineNumber = std::max(largestLineNumber, shownLine.lineNumber);
        lines_.push_back(std::move(line));
    }
    gutterDigits_ = std::max(fewestGutterDigits, digitCount(largestLineNumber));
}

void SourceView::startSyntaxJob() {
    cancelSyntaxJob();
    syntax_.clear();
    forgetRuns();
    syntaxPending_ = !lines_.empty();
    if (lines_.empty()) {
        return;
    }
    auto job = std::make_shared<SyntaxJob>();
    job->work = syntaxWork_;
    // Copies that share the decoded text (QString copies are cheap and safe to read on another
    // thread), so the widget may change its lines while the job runs.
    job->texts.reserve(lines_.size());
    for (const Line& line : lines_) {
        job->texts.push_back(line.text);
    }
    syntaxWatcher_.setFuture(job->done.future());
    syntaxJob_ = job;
    submitSyntaxJob(std::move(job));
}

// Runs when a chunk of spans or the end of a job is announced. Takes whatever has come back
// since the last time; progress Qt drops on the way (it sends a few a second) costs nothing, as
// the next announcement or the end brings those lines too. Announcements of a job replaced since
// find a job that is not theirs and take its lines early, which does no harm.
void SourceView::takeSyntax() {
    if (!syntaxJob_) {
        return;
    }
    if (syntaxJob_->takeColouredLines(syntax_)) {
        syntaxJob_.reset();
        syntaxPending_ = false;
    }
    viewport()->update();
}

void SourceView::cancelSyntaxJob() {
    if (syntaxJob_) {
        syntaxJob_->cancelled = true;
        syntaxJob_.reset();
    }
}

const QWidget& SourceView::header() const {
    return *header_;
}

std::vector<SourceView::RunPlace> SourceView::runPlaces(int index) const {
    std::vector<RunPlace> places;
    const Line& line = lines_.at(static_cast<std::size_t>(index));
    qsizetype position = 0;
    for (const Run& run : line.runs) {
        places.push_back({run.offset, line.text.mid(position, run.length), run.element});
        position += run.length;
    }
    return places;
}

const LineSyntax& SourceView::lineSyntax(int index) const {
    const auto line = static_cast<std::size_t>(index);
    return line < syntax_.size() ? syntax_[line] : noSyntax;
}

void SourceView::measureFont() {
    const QFontMetrics metrics = fontMetrics();
    lineSpacing_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    characterWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    boldFont_ = font();
    boldFont_.setBold(true);
    italicFont_ = font();
    italicFont_.setItalic(true);
    // Widths measured, and runs shaped, with the old font no longer hold.
    forgetRuns();
    contentWidth_ = 0;
    for (Line& line : lines_) {
        line.measuredWidth = -1;
        contentWidth_ =
            std::max(contentWidth_, static_cast<int>(line.text.size()) * characterWidth_);
    }
}

int SourceView::headerHeight() const {
    return header_->naturalHeight();
}

// The header takes the top margin of the scroll area, above the viewport, as wide as the
// viewport (the vertical scroll bar runs beside both).
void SourceView::layoutHeader() {
    const int height = headerHeight();
    setViewportMargins(0, height, 0, 0);
    const QRect contents = contentsRect();
    header_->setGeometry(contents.left(), contents.top(), viewport()->width(), height);
}

int SourceView::gutterWidth() const {
    return gutterPadding + gutterDigits_ * characterWidth_ + gutterPadding + gutterMarkerWidth;
}

int SourceView::textAreaWidth() const {
    return std::max(0, viewport()->width() - gutterWidth());
}

int SourceView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

int SourceView::visibleLineCount() const {
    return std::max(1, (viewport()->height() - topMargin) / lineSpacing_);
}

void SourceView::updateScrollRanges() {
    const int capacity = visibleLineCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, lineCount() - capacity));
    vertical->setPageStep(capacity);
    vertical->setSingleStep(1);

    const int textWidth = textAreaWidth();
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, contentWidth_ + 2 * textMargin - textWidth));
    horizontal->setPageStep(std::max(1, textWidth));
    horizontal->setSingleStep(characterWidth_);
}

void SourceView::scrollHighlightIntoView() {
    if (highlightedLines_.empty()) {
        return;
    }
    const int first = static_cast<int>(highlightedLines_.front());
    const int span = static_cast<int>(highlightedLines_.back()) - first + 1;
    const int capacity = visibleLineCount();
    const bool fits = span <= capacity;
    // The scroll bar clamps the value, so a highlight near either end stays as near the middle
    // as the lines allow.
    verticalScrollBar()->setValue(fits ? first - (capacity - span) / 2 : first);
}

bool SourceView::isHighlighted(std::size_t index) const {
    return std::binary_search(highlightedLines_.begin(), highlightedLines_.end(), index);
}

QSize SourceView::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int width = gutterWidth() + 2 * textMargin + naturalWidthInColumns * characterWidth_ +
                      verticalScrollBar()->sizeHint().width() + frame;
    const int height =
        headerHeight() + naturalHeightInLines_ * lineSpacing_ + 2 * topMargin + frame;
    return {width, height};
}

QSize SourceView::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    return {gutterWidth() + 2 * textMargin + 10 * characterWidth_ + frame,
            headerHeight() + minimumHeightInLines * lineSpacing_ + 2 * topMargin + frame};
}

void SourceView::paintEvent(QPaintEvent* event) {
    rescrollOnResize_ = false;
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect area = viewport()->rect();
    const int gutter = gutterWidth();
    const QRect gutterArea(0, 0, gutter, area.height());
    const QRect textArea(gutter, 0, std::max(0, area.width() - gutter), area.height());
    painter.fillRect(event->rect(), colours_.base);
    painter.fillRect(gutterArea, colours.color(QPalette::Window));

    if (lines_.empty()) {
        if (!noteText_.isEmpty()) {
            painter.setPen(colours.color(QPalette::PlaceholderText));
            painter.drawText(textArea.adjusted(textMargin, topMargin, -textMargin, 0),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, noteText_);
        }
        return;
    }

    const int first = firstVisibleLine();
    const int last = std::min(lineCount(), first + visibleLineCount() + 1);
    const int numberWidth = gutter - gutterPadding - gutterMarkerWidth;
    const qreal numberTop = (lineSpacing_ - fontMetrics().height()) / 2.0;
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        const bool highlighted = isHighlighted(static_cast<std::size_t>(index));
        if (highlighted) {
            painter.fillRect(QRect(gutter - gutterMarkerWidth, y, gutterMarkerWidth, lineSpacing_),
                             colours_.highlight);
            painter.fillRect(QRect(gutter, y, textArea.width(), lineSpacing_), colours_.highlight);
        }
        painter.setPen(
            colours.color(highlighted ? QPalette::WindowText : QPalette::PlaceholderText));
        // Right-aligned and centred in the line's band, shaped once like the line's text.
        Line& line = lines_[index];
        if (!line.numberReady) {
            line.number = shape(QString::number(line.lineNumber), font());
            line.numberReady = true;
        }
        const QPointF numberAt(numberWidth - line.number.width, y + numberTop);
        for (const QGlyphRun& glyphs : std::as_const(line.number.glyphs)) {
            painter.drawGlyphRun(numberAt, glyphs);
        }
    }

    // The text scrolls sideways under the gutter, so it is clipped to its own area.
    painter.setClipRect(textArea);
    const int left = gutter + textMargin - horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    int widest = contentWidth_;
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        Line& line = lines_[index];
        const bool highlighted = isHighlighted(static_cast<std::size_t>(index));
        drawLineText(painter, index, QPoint(left, y + ascent_), highlighted);
        if (line.measuredWidth < 0) {
            line.measuredWidth = metrics.horizontalAdvance(line.text);
        }
        widest = std::max(widest, line.measuredWidth);
    }
    if (widest > contentWidth_) {
        // The scroll area shows or hides its bars on a queued call, so this is safe mid-paint.
        contentWidth_ = widest;
        updateScrollRanges();
    }
}

// Runs of one style are drawn one after another, each placed by the advances of the runs before
// it in their own fonts, so a bold or italic run, wider in most fonts, never runs into the next
// one (in a fixed-pitch font their advances are the plain one's anyway). Each run is shaped once,
// when its line is first painted, and its glyphs kept: every step repaints every visible line of
// every pane, and shaping the runs anew each time cost more than the rest of the step together.
void SourceView::drawLineText(QPainter& painter, int index, QPoint origin, bool highlighted) {
    Line& line = lines_[static_cast<std::size_t>(index)];
    const bool hasSyntax = static_cast<std::size_t>(index) < syntax_.size();
    if (!line.runsReady || line.runsHaveSyntax != hasSyntax) {
        makeRuns(line, lineSyntax(index), hasSyntax);
    }
    const LineLook look = highlighted                             ? LineLook::Highlighted
                          : dimming_ == Dimming::OutsideHighlight ? LineLook::Dimmed
                                                                  : LineLook::Plain;
    const int rightEdge = viewport()->width();
    for (const Run& run : line.runs) {
        const qreal x = origin.x() + run.offset;
        if (x > rightEdge) {
            break;
        }
        painter.setPen(runColour(colours_, run.element, look));
        // The baseline stays where a drawText at `origin` would put it.
        const QPointF top(x, origin.y() - run.shaped.ascent);
        for (const QGlyphRun& glyphs : std::as_const(run.shaped.glyphs)) {
            painter.drawGlyphRun(top, glyphs);
        }
    }
}

const QFont& SourceView::runFont(int element) const {
    if (element < 0) {
        return font();
    }
    const SyntaxStyle& style = colours_.syntax[static_cast<std::size_t>(element)];
    return style.bold ? boldFont_ : style.italic ? italicFont_ : font();
}

SourceView::Shaped SourceView::shape(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped shaped;
    if (!line.isValid()) {
        return shaped;
    }
    line.setPosition(QPointF(0, 0));
    shaped.glyphs = layout.glyphRuns();
    shaped.ascent = line.ascent();
    shaped.width = line.horizontalAdvance();
    return shaped;
}

void SourceView::makeRuns(Line& line, const LineSyntax& spans, bool hasSyntax) const {
    line.runs.clear();
    line.runsReady = true;
    line.runsHaveSyntax = hasSyntax;
    const QString& text = line.text;
    qreal offset = 0;
    const auto addRun = [&](qsizetype start, qsizetype end, int element) {
        end = std::min(end, text.size());
        if (end <= start) {
            return;
        }
        const QString piece = text.mid(start, end - start);
        Run run;
        run.offset = offset;
        run.element = element;
        run.length = end - start;
        run.shaped = shape(piece, runFont(element));
        offset += run.shaped.width;
        line.runs.push_back(std::move(run));
    };
    qsizetype position = 0;
    for (const SyntaxSpan& span : spans) {
        addRun(position, span.start, -1);
        addRun(span.start, span.start + span.length, static_cast<int>(span.element));
        position = span.start + span.length;
    }
    addRun(position, text.size(), -1);
    // The runs have measured the line, which spares the paint another shaping of it.
    if (line.measuredWidth < 0) {
        line.measuredWidth = qCeil(offset);
    }
}

void SourceView::forgetRuns() {
    for (Line& line : lines_) {
        line.runs.clear();
        line.runsReady = false;
        line.number = Shaped();
        line.numberReady = false;
    }
}

void SourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect contents = contentsRect();
    header_->setGeometry(contents.left(), contents.top(), viewport()->width(), headerHeight());
    updateScrollRanges();
    if (rescrollOnResize_) {
        scrollHighlightIntoView();
    }
}

void SourceView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureFont();
        updateScrollRanges();
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange) {
        colours_ = paneColoursFor(palette());
        forgetRuns();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void SourceView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace sourcepane
