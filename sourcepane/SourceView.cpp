// The widget that draws a source pane: decoding, the header, the gutter and the coloured text,
// scrolling, zoom, and what assistive technology is told.
#include "SourceView.h"

#include "PrintableText.h"
#include "SourcePane.h"

#include "toolkit/Application.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPromise>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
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
// Pixels between the header's edges and its text; the header ends in a one-pixel rule.
constexpr int headerVerticalPadding = 3;
constexpr int headerHorizontalPadding = 8;
constexpr int headerRuleWidth = 1;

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

// --- Zoom --------------------------------------------------------------------------------------

namespace {

// Both GUI thread only.
int currentZoomStep = 0;

// Never destroyed, so a view destroyed at the process's end, in whatever order, still finds it.
std::vector<SourceView*>& liveViews() {
    static auto* const views = new std::vector<SourceView*>;
    return *views;
}

QFont desktopFixedFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// A font given in pixels (some desktops do that) zooms by pixels instead of points.
double sizeOf(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

QFont zoomedFont(QFont font, int step) {
    if (step == 0) {
        return font;
    }
    const auto smallest = static_cast<double>(smallestZoomedPointSize);
    const auto largest = static_cast<double>(largestZoomedPointSize);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(std::clamp(font.pointSizeF() + step, smallest, largest));
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(
            static_cast<int>(std::clamp(font.pixelSize() + step * 1.0, smallest, largest)));
    }
    return font;
}

} // namespace

void setZoomStep(int step) {
    const auto desktopSize = static_cast<int>(std::lround(sizeOf(desktopFixedFont())));
    // 0 always means the desktop's size, even for a desktop font outside the range.
    const int lowest = std::min(0, smallestZoomedPointSize - desktopSize);
    const int highest = std::max(0, largestZoomedPointSize - desktopSize);
    const int clamped = std::clamp(step, lowest, highest);
    if (clamped == currentZoomStep) {
        return;
    }
    currentZoomStep = clamped;
    for (SourceView* view : liveViews()) {
        view->applyZoom();
    }
}

int zoomStep() {
    return currentZoomStep;
}

void zoomIn() {
    setZoomStep(zoomStep() + 1);
}

void zoomOut() {
    setZoomStep(zoomStep() - 1);
}

void resetZoom() {
    setZoomStep(0);
}

// --- The header --------------------------------------------------------------------------------

// One line above the text: the file name in bold, then the rest of the pane's header text,
// each shortened with an ellipsis when the pane is too narrow. It lies in the scroll area's
// top margin, so it never scrolls.
class PaneHeader : public QWidget {
public:
    explicit PaneHeader(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // `text` starts with `fileName` when a file name is known, as the pane writes it.
    void setText(const QString& fileName, const QString& text) {
        QString name = text.startsWith(fileName) ? fileName : QString();
        QString rest = text.mid(name.size());
        if (name == fileName_ && rest == rest_) {
            return;
        }
        fileName_ = std::move(name);
        rest_ = std::move(rest);
        update();
    }

    int naturalHeight() const {
        return fontMetrics().lineSpacing() + 2 * headerVerticalPadding + headerRuleWidth;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.fillRect(rect(), colours.color(QPalette::Window));
        painter.fillRect(QRect(0, height() - headerRuleWidth, width(), headerRuleWidth),
                         colours.color(QPalette::Mid));
        const QRect area =
            rect().adjusted(headerHorizontalPadding, headerVerticalPadding,
                            -headerHorizontalPadding, -headerVerticalPadding - headerRuleWidth);
        constexpr auto alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter.setPen(colours.color(QPalette::WindowText));

        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const QString name = boldMetrics.elidedText(fileName_, Qt::ElideMiddle, area.width());
        painter.setFont(bold);
        painter.drawText(area, alignment, name);

        const QRect restArea = area.adjusted(boldMetrics.horizontalAdvance(name), 0, 0, 0);
        painter.setFont(font());
        painter.drawText(restArea, alignment,
                         fontMetrics().elidedText(rest_, Qt::ElideRight, restArea.width()));
    }

private:
    QString fileName_;
    QString rest_;
};

// --- Syntax jobs -------------------------------------------------------------------------------

struct SyntaxWork {
    std::string fileName;
    // Made by the first job, on the job thread, and used by jobs only.
    std::unique_ptr<SyntaxHighlighter> highlighter;
};

// One procedure's lines to colour. The widget fills in the input before handing the job over;
// the job thread reads it after taking the job from its queue. The spans come back in chunks
// from the top, under `mutex`, each announced through `done`'s progress, so the first screenful
// is coloured long before a long procedure is done. Every hand-over goes through a std::mutex,
// so thread checkers see it.
struct SyntaxJob {
    std::shared_ptr<SyntaxWork> work;
    std::vector<QString> texts;
    std::atomic<bool> cancelled{false};
    QPromise<void> done; // progress: lines coloured so far; finished when done or dropped

    std::mutex mutex;
    std::vector<LineSyntax> lines; // guarded by mutex: the first lines' spans, in order
    bool complete = false;         // guarded by mutex: every line is in (none for a plain file)
};

// Lines coloured before the first chunk goes back (about a screenful), and in each later one.
constexpr std::size_t firstSyntaxChunk = 64;
constexpr std::size_t laterSyntaxChunk = 512;

namespace {

// The one thread that colours lines, for every pane: jobs run one at a time, so the
// highlighters never meet and a burst of enters into four panes costs one core. Started by the
// first job; stopped when the application object goes, before anything a job uses is gone, or
// before a library's exit() (Qt's, when the display goes) destroys the statics of the syntax
// library a job may be running in.
class SyntaxThread {
public:
    static SyntaxThread& instance() {
        // Never deleted: the thread is joined by stop(), not by a destructor at exit.
        static SyntaxThread* const thread = new SyntaxThread;
        return *thread;
    }

    void submit(std::shared_ptr<SyntaxJob> job) {
        {
            std::scoped_lock lock(mutex_);
            if (stopped_) {
                return;
            }
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
                qAddPostRoutine(stopSyntaxThread);
                toolkit::prepareForAbruptExit(stopSyntaxThread);
            }
            // Jobs a later one has replaced are cancelled already and cost nothing.
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    static void stopSyntaxThread() { instance().stop(); }

    void stop() {
        {
            std::scoped_lock lock(mutex_);
            stopped_ = true;
            for (const std::shared_ptr<SyntaxJob>& job : queue_) {
                job->cancelled = true;
            }
            if (running_) {
                running_->cancelled = true;
            }
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void run() {
        for (;;) {
            std::shared_ptr<SyntaxJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return; // stopped
                }
                job = std::move(queue_.front());
                queue_.pop_front();
                running_ = job;
            }
            colour(*job);
            std::scoped_lock lock(mutex_);
            running_.reset();
        }
    }

    static void colour(SyntaxJob& job) {
        job.done.start();
        colourLines(job);
        job.done.finish();
    }

    // Hands `chunk` back after the lines handed back before it.
    static void handBack(SyntaxJob& job, std::vector<LineSyntax>& chunk, bool complete) {
        int coloured = 0;
        {
            std::scoped_lock lock(job.mutex);
            std::move(chunk.begin(), chunk.end(), std::back_inserter(job.lines));
            job.complete = complete;
            coloured = static_cast<int>(job.lines.size());
        }
        chunk.clear();
        job.done.setProgressValue(coloured);
    }

    static void colourLines(SyntaxJob& job) {
        if (job.cancelled) {
            return;
        }
        SyntaxWork& work = *job.work;
        if (!work.highlighter) {
            work.highlighter =
                SyntaxHighlighter::forFileName(work.fileName, defaultSyntaxDataDirectory());
        }
        SyntaxHighlighter& highlighter = *work.highlighter;
        std::vector<LineSyntax> chunk;
        if (highlighter.isPlain()) {
            handBack(job, chunk, true);
            return;
        }
        highlighter.restart();
        job.done.setProgressRange(0, static_cast<int>(job.texts.size()));
        std::size_t chunkSize = firstSyntaxChunk;
        for (const QString& text : job.texts) {
            if (job.cancelled) {
                return;
            }
            chunk.push_back(highlighter.highlightLine(text));
            if (chunk.size() == chunkSize) {
                handBack(job, chunk, false);
                chunkSize = laterSyntaxChunk;
            }
        }
        handBack(job, chunk, true);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<SyntaxJob>> queue_; // guarded by mutex_
    std::shared_ptr<SyntaxJob> running_;           // guarded by mutex_
    bool stopped_ = false;                         // guarded by mutex_
    std::thread thread_;
};

const LineSyntax noSyntax;

} // namespace

// --- The widget --------------------------------------------------------------------------------

SourceView::SourceView(std::shared_ptr<SourceViewState> state, const std::string& fileName,
                       int naturalHeightInLines)
    : state_(std::move(state)), fileName_(QString::fromStdString(printable(fileName))),
      header_(new PaneHeader(this)), shownLinesSource_(state_->lines),
      syntaxWork_(std::make_shared<SyntaxWork>()), naturalHeightInLines_(naturalHeightInLines) {
    // The language goes by the name as it is; the eye and assistive technology get it printable.
    syntaxWork_->fileName = fileName;
    setAccessibleName(fileName_);
    headerText_ = QString::fromStdString(state_->headerText);
    setAccessibleDescription(headerText_);
    header_->setText(fileName_, headerText_);
    announcedChangeCount_ = state_->changeCount;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel of the viewport is painted, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    syntaxStyles_ = syntaxStylesFor(palette());
    connect(&syntaxWatcher_, &QFutureWatcherBase::progressValueChanged, this,
            &SourceView::takeSyntax);
    connect(&syntaxWatcher_, &QFutureWatcherBase::finished, this, &SourceView::takeSyntax);
    liveViews().push_back(this);
    applyZoom();
}

SourceView::~SourceView() {
    cancelSyntaxJob();
    std::vector<SourceView*>& views = liveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

void SourceView::applyZoom() {
    const int step = zoomStep();
    header_->setFont(zoomedFont(QGuiApplication::font(), step));
    setFont(zoomedFont(desktopFixedFont(), step));
    measureFont();
    layoutHeader();
    updateScrollRanges();
    updateGeometry();
    viewport()->update();
}

void SourceView::followState() {
    // Cleared first: a change made after this point must queue an update of its own.
    state_->redrawQueued.store(false);
    const SourceViewState& state = *state_;
    const bool linesChanged = state.lines != shownLinesSource_;
    if (linesChanged) {
        shownLinesSource_ = state.lines;
        decodeLines(*shownLinesSource_);
        startSyntaxJob();
    }
    highlightedLines_ = state.highlightedLines;
    noteText_.clear();
    if (state.enteredProcedureIsMissing && state.enteredProcedure) {
        noteText_ = QStringLiteral("No procedure %1 in this file")
                        .arg(QString::fromStdString(printable(*state.enteredProcedure)));
    }
    headerText_ = QString::fromStdString(state.headerText);
    header_->setText(fileName_, headerText_);
    if (state.changeCount != announcedChangeCount_) {
        announcedChangeCount_ = state.changeCount;
        announceChange();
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

namespace {

AccessibilityUpdate replacedAccessibilityUpdate = nullptr; // GUI thread only

} // namespace

AccessibilityUpdate setAccessibilityUpdate(AccessibilityUpdate update) {
    return std::exchange(replacedAccessibilityUpdate, update);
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
        line.text = decodeShownLine(shownLine.text);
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
    SyntaxThread::instance().submit(std::move(job));
}

// Runs when a chunk of spans or the end of a job is announced. Takes whatever has come back
// since the last time; progress Qt drops on the way (it sends a few a second) costs nothing, as
// the next announcement or the end brings those lines too. Announcements of a job replaced since
// find a job that is not theirs and take its lines early, which does no harm.
void SourceView::takeSyntax() {
    if (!syntaxJob_) {
        return;
    }
    bool complete = false;
    {
        std::scoped_lock lock(syntaxJob_->mutex);
        std::vector<LineSyntax>& coloured = syntaxJob_->lines;
        const std::size_t taken = std::min(syntax_.size(), coloured.size());
        std::move(coloured.begin() + static_cast<std::ptrdiff_t>(taken), coloured.end(),
                  std::back_inserter(syntax_));
        complete = syntaxJob_->complete;
    }
    if (complete) {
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
    const qreal numberTop = (lineSpacing_ - fontMetrics().height()) / 2.0;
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

// Runs of one style are drawn one after another, each placed by the advance of the plain font,
// so bold and italic runs never shift the columns of a fixed-width font. Each run is shaped once,
// when its line is first painted, and its glyphs kept: every step repaints every visible line of
// every pane, and shaping the runs anew each time cost more than the rest of the step together.
void SourceView::drawLineText(QPainter& painter, int index, QPoint origin, bool highlighted) {
    Line& line = lines_[static_cast<std::size_t>(index)];
    const bool hasSyntax = static_cast<std::size_t>(index) < syntax_.size();
    if (!line.runsReady || line.runsHaveSyntax != hasSyntax) {
        makeRuns(line, lineSyntax(index), hasSyntax);
    }
    const QColor plainColour =
        palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    const int rightEdge = viewport()->width();
    for (const Run& run : line.runs) {
        const int x = origin.x() + run.offset;
        if (x > rightEdge) {
            break;
        }
        const bool plain = highlighted || run.element < 0;
        painter.setPen(plain ? plainColour
                             : syntaxStyles_[static_cast<std::size_t>(run.element)].colour);
        // The baseline stays where a drawText at `origin` would put it.
        const QPointF top(x, origin.y() - run.shaped.ascent);
        for (const QGlyphRun& glyphs : std::as_const(run.shaped.glyphs)) {
            painter.drawGlyphRun(top, glyphs);
        }
    }
}

bool SourceView::usesPlainFont(int element) const {
    if (element < 0) {
        return true;
    }
    const SyntaxStyle& style = syntaxStyles_[static_cast<std::size_t>(element)];
    return !style.bold && !style.italic;
}

const QFont& SourceView::runFont(int element) const {
    if (element < 0) {
        return font();
    }
    const SyntaxStyle& style = syntaxStyles_[static_cast<std::size_t>(element)];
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
    const QFontMetrics metrics = fontMetrics();
    int offset = 0;
    const auto addRun = [&](qsizetype start, qsizetype end, int element) {
        end = std::min(end, text.size());
        if (end <= start) {
            return;
        }
        const QString piece = text.mid(start, end - start);
        Run run;
        run.offset = offset;
        run.element = element;
        run.shaped = shape(piece, runFont(element));
        // A plain run's own shaping gives its advance; a bold or italic one is placed by what
        // the plain font would take.
        offset +=
            usesPlainFont(element) ? qRound(run.shaped.width) : metrics.horizontalAdvance(piece);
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
        line.measuredWidth = offset;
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
        syntaxStyles_ = syntaxStylesFor(palette());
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
