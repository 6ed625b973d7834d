// The widget that draws a source pane: decoding, layout of the gutter and text, scrolling.
#include "SourceView.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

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

constexpr char16_t firstControlPicture = u'\u2400';
constexpr char16_t deletePicture = u'\u2421';

bool isControlCharacter(QChar character) {
    return character.unicode() < 0x20 || character.unicode() == 0x7f;
}

// Tabs and other control characters need a second pass; most lines have neither.
bool needsRewriting(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), isControlCharacter);
}

QChar visibleSymbolOf(QChar control) {
    if (control.unicode() == 0x7f) {
        return QChar(deletePicture);
    }
    return QChar(static_cast<char16_t>(firstControlPicture + control.unicode()));
}

int digitCount(std::uint32_t number) {
    int digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

} // namespace

QString decodeShownLine(std::string_view bytes) {
    QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!needsRewriting(decoded)) {
        return decoded;
    }
    QString shown;
    shown.reserve(decoded.size() + tabWidthInColumns);
    int column = 0;
    for (const QChar character : std::as_const(decoded)) {
        if (character == QLatin1Char('\t')) {
            const int spaces = tabWidthInColumns - column % tabWidthInColumns;
            shown.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
            continue;
        }
        // The second half of a surrogate pair belongs to the column its first half took.
        if (character.isLowSurrogate()) {
            shown.append(character);
            continue;
        }
        shown.append(isControlCharacter(character) ? visibleSymbolOf(character) : character);
        ++column;
    }
    return shown;
}

SourceView::SourceView(std::shared_ptr<SourceViewState> state, const QString& fileName,
                       int naturalHeightInLines)
    : state_(std::move(state)), shownLinesSource_(state_->lines),
      naturalHeightInLines_(naturalHeightInLines) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAccessibleName(fileName);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel of the viewport is painted, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    measureFont();
    updateScrollRanges();
}

void SourceView::followState() {
    // Cleared first: a change made after this point must queue an update of its own.
    state_->redrawQueued.store(false);
    const SourceViewState& state = *state_;
    const bool linesChanged = state.lines != shownLinesSource_;
    if (linesChanged) {
        shownLinesSource_ = state.lines;
        decodeLines(*shownLinesSource_);
    }
    highlightedLines_ = state.highlightedLines;
    noteText_.clear();
    if (state.enteredProcedureIsMissing && state.enteredProcedure) {
        noteText_ = QStringLiteral("No procedure %1 in this file")
                        .arg(QString::fromStdString(*state.enteredProcedure));
    }
    const auto scroll = std::exchange(state_->pendingScroll, SourceViewState::Scroll::Keep);

    updateScrollRanges();
    if (linesChanged) {
        horizontalScrollBar()->setValue(0);
    }
    switch (scroll) {
    case SourceViewState::Scroll::Keep:
        break;
    case SourceViewState::Scroll::Top:
        rescrollOnResize_ = false;
        verticalScrollBar()->setValue(0);
        break;
    case SourceViewState::Scroll::HighlightInView:
        scrollHighlightIntoView();
        // Before the first paint the widget may not have its final size yet (at start-up the
        // update runs before the window is laid out): scroll again on every resize until then.
        rescrollOnResize_ = true;
        break;
    }
    viewport()->update();
}

void SourceView::decodeLines(const std::vector<ShownLine>& shownLines) {
    lines_.clear();
    lines_.reserve(shownLines.size());
    std::uint32_t largestLineNumber = 0;
    contentWidth_ = 0;
    for (const ShownLine& shownLine : shownLines) {
        Line line;
        line.lineNumber = shownLine.lineNumber;
        line.text = decodeShownLine(shownLine.text);
        contentWidth_ =
            std::max(contentWidth_, static_cast<int>(line.text.size()) * characterWidth_);
        largestLineNumber = std::max(largestLineNumber, shownLine.lineNumber);
        lines_.push_back(std::move(line));
    }
    gutterDigits_ = std::max(fewestGutterDigits, digitCount(largestLineNumber));
}

void SourceView::measureFont() {
    const QFontMetrics metrics = fontMetrics();
    lineSpacing_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    characterWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    // Widths measured with the old font no longer hold.
    contentWidth_ = 0;
    for (Line& line : lines_) {
        line.measuredWidth = -1;
        contentWidth_ =
            std::max(contentWidth_, static_cast<int>(line.text.size()) * characterWidth_);
    }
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
    const int height = naturalHeightInLines_ * lineSpacing_ + 2 * topMargin + frame;
    return {width, height};
}

QSize SourceView::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    return {gutterWidth() + 2 * textMargin + 10 * characterWidth_ + frame,
            minimumHeightInLines * lineSpacing_ + 2 * topMargin + frame};
}

void SourceView::paintEvent(QPaintEvent* event) {
    rescrollOnResize_ = false;
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect area = viewport()->rect();
    const int gutter = gutterWidth();
    const QRect gutterArea(0, 0, gutter, area.height());
    const QRect textArea(gutter, 0, std::max(0, area.width() - gutter), area.height());
    painter.fillRect(event->rect(), colours.color(QPalette::Base));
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
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        const bool highlighted = isHighlighted(static_cast<std::size_t>(index));
        if (highlighted) {
            painter.fillRect(QRect(gutter - gutterMarkerWidth, y, gutterMarkerWidth, lineSpacing_),
                             colours.color(QPalette::Highlight));
            painter.fillRect(QRect(gutter, y, textArea.width(), lineSpacing_),
                             colours.color(QPalette::Highlight));
        }
        painter.setPen(
            colours.color(highlighted ? QPalette::WindowText : QPalette::PlaceholderText));
        painter.drawText(QRect(0, y, numberWidth, lineSpacing_), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(lines_[index].lineNumber));
    }

    // The text scrolls sideways under the gutter, so it is clipped to its own area.
    painter.setClipRect(textArea);
    const int left = gutter + textMargin - horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    int widest = contentWidth_;
    for (int index = first, y = topMargin; index < last; ++index, y += lineSpacing_) {
        Line& line = lines_[index];
        const bool highlighted = isHighlighted(static_cast<std::size_t>(index));
        painter.setPen(colours.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPoint(left, y + ascent_), line.text);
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

void SourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void SourceView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace sourcepane
