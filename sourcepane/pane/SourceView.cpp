// The widget that draws a pane's snapshots: the gutter and the coloured text, scrolling, and what
// assistive technology is told.
#include "SourceView.h"

#include "SourceViewAccessible.h"

#include "PaneHeader.h"
#include "SyntaxThread.h"
#include "sourcepane/syntax/LineDecoding.h"

#include "toolkit/GuiThreadPost.h"
#include "toolkit/StringConversion.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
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
constexpr int minimumHeightInLines = 1;

int digitCount(std::uint32_t number) {
    int digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

int gutterDigitsFor(const ProcedureLines& lines) {
    return std::max(fewestGutterDigits, digitCount(lines.lastLineNumber()));
}

int gutterWidthFor(int digits, int characterWidth) {
    return gutterPadding + digits * characterWidth + gutterPadding + gutterMarkerWidth;
}

// Pixels, kept well inside an int for a procedure of millions of lines.
int pixelsOf(double pixels) {
    constexpr double largest = 1 << 30;
    return static_cast<int>(std::ceil(std::min(pixels, largest)));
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
      headerText_(toolkit::toQString(first.headerText)), lines_(first.lines),
      syntaxWork_(std::make_shared<SyntaxWork>()),
      syntaxReceiver_(std::make_shared<std::function<void()>>([this] { takeSyntax(); })),
      naturalHeightInLines_(naturalHeightInLines), tabWidth_(first.tabWidth) {
    // The language goes by the name as it is; the eye and assistive technology get it printable.
    syntaxWork_->fileName = fileName;
    syntaxWork_->tabWidth = tabWidth_;
    installSourceViewAccessibility();
    setAccessibleName(fileName_);
    setAccessibleDescription(headerText_);
    showHeader(first);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel of the viewport is painted, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    colours_ = paneColoursFor(palette());
    // Only a user's own move of the bar: a scroll set from here, or clamped by a new range,
    // triggers no action.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &SourceView::takeScrollByUser);
    applyZoom();
    showLines(first.lines);
}

SourceView::~SourceView() {
    cancelSyntaxJob();
    forgetAccessibleLines();
}

void SourceView::applyZoom() {
    const QFont text = zoomedFont(desktopFixedFont());
    const QFont header = zoomedFont(QGuiApplication::font());
    // The controller's zoom changes while the panes' text is fitted; nothing to lay out again.
    if (text == font() && header == header_->font() && lines_) {
        return;
    }
    header_->setFont(header);
    setFont(text);
    measureFont();
    layoutHeader();
    // Lines of another height: the same top line no longer shows the same lines.
    keepHighlightInView();
    updateGeometry();
    viewport()->update();
}

void SourceView::showSnapshot(PaneSnapshot snapshot) {
    if (snapshot.lines != lines_) {
        widestLineColumns_ = snapshot.widestLineColumns;
        showLines(std::move(snapshot.lines));
    }
    highlighted_ = snapshot.highlighted;
    dimming_ = snapshot.dimming;
    noteText_ = toolkit::toQString(snapshot.noteText);
    headerText_ = toolkit::toQString(snapshot.headerText);
    showHeader(snapshot);
    if (snapshot.changed) {
        announceChange();
    }

    updateScrollRanges();
    switch (snapshot.scroll) {
    case ScrollRequest::Keep:
        break;
    case ScrollRequest::Top:
        scrollOwner_ = ScrollOwner::User;
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        break;
    case ScrollRequest::HighlightInView:
        scrollHighlightIntoView();
        // Until the user scrolls, every later change of the view's size keeps it there (at
        // start-up the update runs before the window is laid out, and a scroll bar may come or
        // go once the lines are drawn).
        scrollOwner_ = ScrollOwner::Highlight;
        break;
    }
    askForColours();
    viewport()->update();
}

void SourceView::showHeader(const PaneSnapshot& snapshot) {
    const std::string_view shown = snapshot.shownHeaderText;
    const std::size_t kept = std::min(snapshot.shownHeaderKeptBytes, shown.size());
    header_->setText(fileName_, toolkit::toQString(shown.substr(0, kept)),
                     toolkit::toQString(shown.substr(kept)));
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

// New lines: nothing made of the old ones holds. Costs nothing in proportion to the lines.
void SourceView::showLines(std::shared_ptr<const ProcedureLines> lines) {
    forgetAccessibleLines();
    lines_ = std::move(lines);
    highlighted_ = {};
    shaped_.clear();
    syntax_.clear();
    gutterDigits_ = gutterDigitsFor(*lines_);
    contentWidth_ = estimatedContentWidth();
    startSyntaxJob();
}

// A procedure too long to measure up front starts at nothing and widens as its lines are drawn:
// its raw lines' length would count the marks and emptied comments, which the pane never shows.
int SourceView::estimatedContentWidth() const {
    if (!widestLineColumns_) {
        return 0;
    }
    const qreal column = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    return qCeil(static_cast<qreal>(std::min<std::size_t>(*widestLineColumns_, 1 << 20)) * column);
}

void SourceView::startSyntaxJob() {
    cancelSyntaxJob();
    plainSyntax_ = false;
    askedLines_.reset();
    if (lines_->empty()) {
        return;
    }
    // The job announces on its own thread, holding no lock; the announcement crosses to this one
    // through the application object, which outlives every widget, and finds the widget only if
    // it is still there.
    std::weak_ptr<std::function<void()>> receiver = syntaxReceiver_;
    auto job = std::make_shared<SyntaxJob>(syntaxWork_, lines_, [receiver] {
        toolkit::postToGuiThread(QCoreApplication::instance(), [receiver] {
            if (const std::shared_ptr<std::function<void()>> take = receiver.lock()) {
                (*take)();
            }
        });
    });
    syntaxJob_ = job;
    submitSyntaxJob(std::move(job));
}

void SourceView::askForColours() {
    if (!syntaxJob_ || plainSyntax_) {
        return;
    }
    const std::size_t count = lines_->size();
    const auto screen = static_cast<std::size_t>(visibleLineCount());
    const auto top = static_cast<std::size_t>(std::max(0, firstVisibleLine()));
    const std::size_t windowBegin = top > screen ? top - screen : 0;
    const std::size_t windowEnd = std::min(count, top + 2 * screen + 1);
    std::size_t first = windowBegin;
    while (first < windowEnd && syntax_.contains(first)) {
        ++first;
    }
    if (first == windowEnd) {
        return;
    }
    std::size_t end = windowEnd;
    while (end > first && syntax_.contains(end - 1)) {
        --end;
    }
    // Asked already and still under way: asking again would only start it over.
    if (askedLines_ && askedLines_->begin <= first && end <= askedLines_->end &&
        !syntaxJob_->isDone()) {
        return;
    }
    askedLines_ = ShownLineRange{first, end};
    syntaxJob_->ask(first, end);
}

// Runs when the job announces spans: takes whatever has come back since the last time.
void SourceView::takeSyntax() {
    if (!syntaxJob_) {
        return;
    }
    const int top = firstVisibleLine();
    const int bottom = top + visibleLineCount() + 1;
    bool inView = false;
    for (SyntaxJob::ColouredLine& line : syntaxJob_->takeColouredLines()) {
        shaped_.erase(line.index);
        syntax_.insert_or_assign(line.index, std::move(line.spans));
        inView |= static_cast<int>(line.index) >= top && static_cast<int>(line.index) < bottom;
    }
    if (syntaxJob_->isPlain()) {
        plainSyntax_ = true;
    }
    trimCaches();
    if (inView) {
        viewport()->update();
    }
    askForColours();
}

void SourceView::cancelSyntaxJob() {
    if (syntaxJob_) {
        syntaxJob_->cancel();
        syntaxJob_.reset();
    }
}

bool SourceView::syntaxIsPending() const {
    return syntaxJob_ && !plainSyntax_ && !syntaxJob_->isDone();
}

void SourceView::trimCaches() {
    const auto top = static_cast<std::size_t>(std::max(0, firstVisibleLine()));
    const std::size_t centre = top + static_cast<std::size_t>(visibleLineCount()) / 2;
    // Lines near the view are those a Step goes to next: a procedure of up to shapedCacheLines
    // lines stays shaped whole once each line was in view, however the steps jump about in it.
    eraseFarFromView(shaped_, shapedCacheLines, centre);
    eraseFarFromView(syntax_, syntaxCacheLines, centre);
}

// Once `cache` holds more than `bound` lines, lets go of those more than half of that from the
// view's centre line: the bound holds, and those nearest the view stay.
template <typename Cache>
void SourceView::eraseFarFromView(Cache& cache, std::size_t bound, std::size_t centre) {
    if (cache.size() <= bound) {
        return;
    }
    const std::size_t reach = bound / 2;
    std::erase_if(cache, [&](const auto& entry) {
        const std::size_t distance =
            entry.first > centre ? entry.first - centre : centre - entry.first;
        return distance > reach;
    });
}

const PaneHeader& SourceView::header() const {
    return *header_;
}

QString SourceView::lineText(int index) const {
    return shownText(*lines_, static_cast<std::size_t>(index), tabWidth_);
}

std::uint32_t SourceView::lineNumber(int index) const {
    return lines_->lineNumber(static_cast<std::size_t>(index));
}

std::vector<std::size_t> SourceView::highlightedLines() const {
    return indicesOf(highlighted_);
}

std::vector<SourceView::RunPlace> SourceView::runPlaces(int index) const {
    std::vector<RunPlace> places;
    const auto found = shaped_.find(static_cast<std::size_t>(index));
    if (found == shaped_.end()) {
        return places;
    }
    const QString text = lineText(index);
    qsizetype position = 0;
    for (const Run& run : found->second.runs) {
        places.push_back({run.offset, text.mid(position, run.length), run.element});
        position += run.length;
    }
    return places;
}

const LineSyntax& SourceView::lineSyntax(int index) const {
    const auto found = syntax_.find(static_cast<std::size_t>(index));
    return found == syntax_.end() ? noSyntax : found->second;
}

// A line's box holds the glyphs of every run, whatever its font: its ascent above the baseline
// and its descent below, or the ink of the glyphs that reach farthest where that goes further (a
// bold "_" of the desktop's fixed font reaches a pixel below its descent). A box a row too short
// cut an underscore, and the next line's bar hid what stood below it.
SourceView::LineBox SourceView::lineBoxOf(const QFont& text) {
    QFont bold = text;
    bold.setBold(true);
    QFont italic = text;
    italic.setItalic(true);
    int above = 0;
    int below = 0;
    for (const QFont& runFont : {text, bold, italic}) {
        const QFontMetrics runMetrics(runFont);
        const QRectF ink =
            QFontMetricsF(runFont).tightBoundingRect(QStringLiteral("_gjpqy|()[]{}$@"));
        above = std::max({above, runMetrics.ascent(), qCeil(-ink.top())});
        below = std::max({below, runMetrics.descent(), qCeil(ink.bottom())});
    }
    return {above, std::max({1, QFontMetrics(text).lineSpacing(), above + below})};
}

void SourceView::measureFont() {
    const QFontMetrics metrics = fontMetrics();
    characterWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    boldFont_ = font();
    boldFont_.setBold(true);
    italicFont_ = font();
    italicFont_.setItalic(true);
    const LineBox box = lineBoxOf(font());
    ascent_ = box.ascent;
    lineSpacing_ = box.pitch;
    // Widths measured, and runs shaped, with the old font no longer hold.
    forgetShapes();
    if (lines_) {
        contentWidth_ = estimatedContentWidth();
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
    return gutterWidthFor(gutterDigits_, characterWidth_);
}

int SourceView::textAreaWidth() const {
    return std::max(0, viewport()->width() - gutterWidth());
}

int SourceView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

int SourceView::textStart() const {
    return gutterWidth() + textMargin - horizontalScrollBar()->value();
}

int SourceView::visibleLineCount() const {
    return std::max(1, (viewport()->height() - topMargin) / lineSpacing_);
}

int SourceView::accessibleLineCount() const {
    const int first = firstVisibleLine();
    return std::clamp(lineCount() - first, 0, visibleLineCount());
}

QAccessibleInterface* SourceView::accessibleLine(int inView) {
    if (inView < 0 || inView >= accessibleLineCount()) {
        return nullptr;
    }
    const std::size_t index =
        static_cast<std::size_t>(firstVisibleLine()) + static_cast<std::size_t>(inView);
    if (const auto found = accessibleLines_.find(index); found != accessibleLines_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    // Qt owns the elements once registered; the widget deletes them through their ids.
    auto* line = new SourceLineAccessible(this, lines_, index);
    accessibleLines_.emplace(index, QAccessible::registerAccessibleInterface(line));
    if (accessibleLines_.size() > 4 * static_cast<std::size_t>(visibleLineCount()) + 64) {
        forgetAccessibleLinesOutOfView();
    }
    return line;
}

int SourceView::accessibleLineIndex(std::size_t index) const {
    const auto first = static_cast<std::size_t>(firstVisibleLine());
    if (index < first || index >= first + static_cast<std::size_t>(accessibleLineCount())) {
        return -1;
    }
    return static_cast<int>(index - first);
}

QString SourceView::accessibleLineText(std::size_t index) const {
    if (const std::uint32_t leftOut = lines_->linesLeftOutAt(index); leftOut > 0) {
        return toolkit::toQString(leftOutDescription(leftOut));
    }
    return shownText(*lines_, index, tabWidth_);
}

QString SourceView::accessibleLineDescription(std::size_t index) const {
    if (const std::uint32_t leftOut = lines_->linesLeftOutAt(index); leftOut > 0) {
        const std::uint32_t first = lines_->lineNumber(index);
        return QStringLiteral("lines %1 to %2").arg(first).arg(first + leftOut - 1);
    }
    return QStringLiteral("line %1").arg(lines_->lineNumber(index));
}

QRect SourceView::lineBand(std::size_t index) const {
    const int row = static_cast<int>(index) - firstVisibleLine();
    return {0, topMargin + row * lineSpacing_, viewport()->width(), lineSpacing_};
}

void SourceView::forgetAccessibleLines() {
    for (const auto& [index, id] : accessibleLines_) {
        QAccessible::deleteAccessibleInterface(id);
    }
    accessibleLines_.clear();
}

void SourceView::forgetAccessibleLinesOutOfView() {
    for (auto line = accessibleLines_.begin(); line != accessibleLines_.end();) {
        if (accessibleLineIndex(line->first) >= 0) {
            ++line;
            continue;
        }
        QAccessible::deleteAccessibleInterface(line->second);
        line = accessibleLines_.erase(line);
    }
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
    if (highlighted_.empty()) {
        return;
    }
    const auto first = static_cast<int>(highlighted_.front().begin);
    const int span = static_cast<int>(highlighted_.back().end) - first;
    const int capacity = visibleLineCount();
    const bool fits = span <= capacity;
    // The scroll bar clamps the value, so a highlight near either end stays as near the middle
    // as the lines allow.
    verticalScrollBar()->setValue(fits ? first - (capacity - span) / 2 : first);
    scrollHighlightSideways();
}

// The text of a region starts where its least indented line does; the region fits when its
// widest line does. Only the lines in view count: they are the ones read.
void SourceView::scrollHighlightSideways() {
    const int top = firstVisibleLine();
    const int bottom = top + visibleLineCount();
    const qreal column = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    qreal start = -1;
    int end = 0;
    for (const ShownLineRange& range : highlighted_) {
        const auto from = static_cast<int>(std::max<std::size_t>(range.begin, top));
        const int to = std::min(static_cast<int>(range.end), bottom);
        for (int index = from; index < to; ++index) {
            const QString text = lineText(index);
            qsizetype leading = 0;
            while (leading < text.size() && text.at(leading).isSpace()) {
                ++leading;
            }
            const qreal lineStart = static_cast<qreal>(leading) * column;
            start = start < 0 ? lineStart : std::min(start, lineStart);
            end = std::max(end, shapedLine(static_cast<std::size_t>(index)).width);
        }
    }
    if (start < 0) {
        return;
    }
    if (end > contentWidth_) {
        contentWidth_ = end;
        updateScrollRanges();
    }
    const int room = textAreaWidth() - 2 * textMargin;
    const int value = end <= room ? 0 : std::min(qFloor(start), end - room);
    horizontalScrollBar()->setValue(std::max(0, value));
}

bool SourceView::isHighlighted(std::size_t index) const {
    const auto after = std::upper_bound(
        highlighted_.begin(), highlighted_.end(), index,
        [](std::size_t at, const ShownLineRange& range) { return at < range.end; });
    return after != highlighted_.end() && after->contains(index);
}

QSize SourceView::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int width = gutterWidth() + 2 * textMargin + naturalWidthInColumns * characterWidth_ +
                      verticalScrollBar()->sizeHint().width() + frame;
    const int height =
        headerHeight() + naturalHeightInLines_ * lineSpacing_ + 2 * topMargin + frame;
    return {width, height};
}

// As low as a pane that shows only its note: its header and one line.
QSize SourceView::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    return {gutterWidth() + 2 * textMargin + 10 * characterWidth_ + frame,
            headerHeight() + minimumHeightInLines * lineSpacing_ + 2 * topMargin + frame};
}

toolkit::PaneNeed SourceView::needAt(int step, const PaneModel& model) const {
    const QFont text = fontAtStep(desktopFixedFont(), step);
    const QFontMetrics metrics(text);
    const int pitch = lineBoxOf(text).pitch;
    const qreal column = QFontMetricsF(text).horizontalAdvance(QLatin1Char('0'));
    const int frame = 2 * frameWidth();
    const int header = PaneHeader::heightFor(fontAtStep(QGuiApplication::font(), step));
    const ProcedureLines& lines = model.lines();
    toolkit::PaneNeed need;
    need.down.frame = frame + header + topMargin;
    need.across.frame = frame +
                        gutterWidthFor(gutterDigitsFor(lines),
                                       std::max(1, metrics.horizontalAdvance(QLatin1Char('0')))) +
                        2 * textMargin;
    const std::string note = model.noteText();
    if (lines.empty() && !note.empty()) {
        need.down.content = pitch;
        need.across.content = pixelsOf(metrics.horizontalAdvance(toolkit::toQString(note)));
        need.down.exact = true;
        need.across.exact = true;
        return need;
    }
    need.down.least = leastLinesShared * pitch;
    need.across.least = pixelsOf(leastColumnsShared * column);
    // A procedure too long to measure is never fitted (its lines are far taller than any
    // screen); its raw lines' length stands in for the width its room is shared by.
    const std::size_t columns = model.widestShownColumns().value_or(lines.longestLineBytes());
    need.down.content = pixelsOf(static_cast<double>(lines.size()) * pitch);
    // A pixel to spare, for the rounding of a column's fractional width.
    need.across.content = lines.empty() ? 0 : pixelsOf(static_cast<double>(columns) * column) + 1;
    return need;
}

void SourceView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect area = viewport()->rect();
    const int gutter = gutterWidth();
    const QRect gutterArea(0, 0, gutter, area.height());
    const QRect textArea(gutter, 0, std::max(0, area.width() - gutter), area.height());
    painter.fillRect(event->rect(), colours_.base);
    painter.fillRect(gutterArea, colours.color(QPalette::Window));

    if (lines_->empty()) {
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
    const int left = textStart();
    // Every bar first, then every glyph: a glyph that reaches past its line's box still shows
    // whole, never under the next line's bar.
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        if (isHighlighted(static_cast<std::size_t>(index))) {
            painter.fillRect(QRect(gutter - gutterMarkerWidth, y, gutterMarkerWidth, lineSpacing_),
                             colours_.highlight);
            painter.fillRect(QRect(gutter, y, textArea.width(), lineSpacing_), colours_.highlight);
        }
    }
    int widest = contentWidth_;
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        const auto line = static_cast<std::size_t>(index);
        const ShapedLine& shaped = shapedLine(line);
        const bool highlighted = isHighlighted(line);
        // The number, right-aligned and centred in the line's band.
        painter.setClipping(false);
        painter.setPen(
            colours.color(highlighted ? QPalette::WindowText : QPalette::PlaceholderText));
        const QPointF numberAt(numberWidth - shaped.number.width, y + numberTop);
        for (const QGlyphRun& glyphs : std::as_const(shaped.number.glyphs)) {
            painter.drawGlyphRun(numberAt, glyphs);
        }
        // The text scrolls sideways under the gutter, so it is clipped to its own area.
        painter.setClipRect(textArea);
        drawLine(painter, shaped, QPoint(left, y + ascent_), highlighted);
        widest = std::max(widest, shaped.width);
    }
    if (widest > contentWidth_) {
        // The scroll area shows or hides its bars on a queued call, so this is safe mid-paint.
        contentWidth_ = widest;
        updateScrollRanges();
    }
    trimCaches();
}

const SourceView::ShapedLine& SourceView::shapedLine(std::size_t index) {
    const bool hasSyntax = syntax_.contains(index);
    auto found = shaped_.find(index);
    if (found == shaped_.end() || found->second.hasSyntax != hasSyntax) {
        found = shaped_.insert_or_assign(index, shapeLine(index)).first;
    }
    return found->second;
}

// Runs of one style are drawn one after another, each placed by the advances of the runs before
// it in their own fonts, so a bold or italic run, wider in most fonts, never runs into the next
// one (in a fixed-pitch font their advances are the plain one's anyway). Each run is shaped once,
// when its line comes into view, and its glyphs kept: every step repaints every visible line of
// every pane, and shaping the runs anew each time cost more than the rest of the step together.
SourceView::ShapedLine SourceView::shapeLine(std::size_t index) const {
    ShapedLine line;
    const QString text = shownText(*lines_, index, tabWidth_);
    const auto found = syntax_.find(index);
    line.hasSyntax = found != syntax_.end();
    const LineSyntax& spans = line.hasSyntax ? found->second : noSyntax;
    line.standsForLinesLeftOut = lines_->linesLeftOutAt(index) > 0;
    if (!line.standsForLinesLeftOut) {
        line.number = shape(QString::number(lines_->lineNumber(index)), font());
    }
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
    line.width = qCeil(offset);
    return line;
}

void SourceView::drawLine(QPainter& painter, const ShapedLine& line, QPoint origin,
                          bool highlighted) {
    const bool dimmed = line.standsForLinesLeftOut || dimming_ == Dimming::OutsideHighlight;
    const LineLook look = highlighted ? LineLook::Highlighted
                          : dimmed    ? LineLook::Dimmed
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

void SourceView::forgetShapes() {
    shaped_.clear();
}

void SourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect contents = contentsRect();
    header_->setGeometry(contents.left(), contents.top(), viewport()->width(), headerHeight());
    // The scroll area calls this for its viewport's resizes too: only a change of the widget's
    // own size is one of the pane (an arrangement, full screen, a divider, the window).
    const bool paneResized = size() != paneSize_;
    paneSize_ = size();
    if (paneResized || scrollOwner_ == ScrollOwner::Highlight) {
        keepHighlightInView();
    } else {
        updateScrollRanges();
    }
    askForColours();
}

void SourceView::keepHighlightInView() {
    updateScrollRanges();
    scrollHighlightIntoView();
}

void SourceView::takeScrollByUser(int /*action*/) {
    scrollOwner_ = ScrollOwner::User;
}

void SourceView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureFont();
        keepHighlightInView();
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange) {
        colours_ = paneColoursFor(palette());
        forgetShapes();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void SourceView::scrollContentsBy(int, int) {
    askForColours();
    viewport()->update();
}

} // namespace sourcepane
