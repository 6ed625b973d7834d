// The read-only text pane: appends wait for the event loop's next turn, then go in together.
#include "TextPane.h"

#include "ActionGuard.h"
#include "Quoting.h"
#include "TextPaneAccessible.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

namespace toolkit {

namespace {

// Where a UTF-8 character that has not arrived whole begins at the end of `bytes`, or its size
// when the last character is whole (or not UTF-8 at all, which waits for nothing).
std::size_t incompleteCharacterStart(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// The text's line ends made "\n" alone: "\r\n" and a lone "\r", and line and paragraph
// separators, which would otherwise make lines or blocks of their own in the document.
void makeLineEndsLineFeeds(QString& text) {
    qsizetype kept = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text[at];
        if (character == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') {
            continue;
        }
        const bool endsALine = character == u'\r' || character == QChar::LineSeparator ||
                               character == QChar::ParagraphSeparator;
        text[kept++] = endsALine ? QChar(u'\n') : character;
    }
    text.truncate(kept);
}

std::size_t lineEndsIn(std::string_view bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Just past the `count`th line end of `bytes`, which holds at least that many.
std::size_t pastLineEnd(std::string_view bytes, std::size_t count) {
    std::size_t at = 0;
    for (; count > 0; --count) {
        at = bytes.find('\n', at) + 1;
    }
    return at;
}

} // namespace

std::string droppedLinesNotice(std::uint64_t count) {
    return "*** " + std::to_string(count) +
           " earlier lines dropped; the typescript keeps the last " +
           std::to_string(TextPane::keptLines);
}

// What only the GUI thread touches.
struct TextPane::Display {
    // Queued flushes are posted to this object rather than to the widget: it dies with the pane,
    // and Qt drops the calls posted to it then, so a flush never reaches a destroyed pane.
    QObject updateContext;
};

TextPane::TextPane(QWidget* textWidget)
    : Element(textWidget, Ownership::Borrowed), display_(std::make_unique<Display>()) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(textWidget)) {
        edit->setReadOnly(true);
        // Nothing is ever undone, and the undo history would keep a second copy of every line.
        edit->setUndoRedoEnabled(false);
        readAsTextPane(*edit);
        flushName_ = "the update of the text pane " + inQuotes(edit->objectName().toStdString());
    }
}

TextPane::~TextPane() = default;

void TextPane::appendText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    {
        std::scoped_lock lock(textMutex_);
        pending_ += text;
        if (std::exchange(flushQueued_, true)) {
            return;
        }
    }
    // One queued flush carries everything appended until it runs, on this turn of the event loop
    // or the next.
    queueGuarded(&display_->updateContext, flushName_, [this] { showPending(); });
}

std::string TextPane::text() const {
    std::string text;
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget())) {
        QString shown = edit->document()->toRawText();
        shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
        text = shown.toStdString();
    }
    std::scoped_lock lock(textMutex_);
    return text + pending_;
}

void TextPane::showPending() {
    std::string bytes;
    {
        std::scoped_lock lock(textMutex_);
        flushQueued_ = false;
        // The first bytes of a character whose last bytes have not come wait for them.
        const std::size_t whole = incompleteCharacterStart(pending_);
        if (whole == pending_.size()) {
            bytes.swap(pending_);
        } else {
            bytes = pending_.substr(0, whole);
            pending_.erase(0, whole);
        }
    }
    auto* edit = qobject_cast<QPlainTextEdit*>(widget());
    if (edit == nullptr || bytes.empty()) {
        return;
    }
    QTextDocument& document = *edit->document();
    const std::uint64_t droppedBefore = droppedLines_;
    // The document's blocks: the notice once lines were dropped, then the lines.
    bool showsNotice = droppedLines_ > 0;
    // More new lines than the pane keeps: all it shows goes, and the oldest new ones never go
    // in, nor are they decoded (the first of them ends the line that was open).
    const std::size_t newLines = lineEndsIn(bytes);
    std::size_t kept = 0; // the bytes from here on go in
    if (newLines > keptLines) {
        const std::size_t skipped = newLines - keptLines;
        droppedLines_ += lineEnds_ + skipped;
        kept = pastLineEnd(bytes, skipped);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        showsNotice = false;
        blockLineEnds_.clear();
        lineEnds_ = 0;
    }
    // A byte-order mark at the start is shown like any other character rather than dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text =
        decoder(QByteArrayView(bytes.data() + kept, static_cast<qsizetype>(bytes.size() - kept)));
    makeLineEndsLineFeeds(text);
    // Inside a block the lines are apart by line separators; every linesPerBlock-th line end
    // ends the block.
    if (blockLineEnds_.empty()) {
        blockLineEnds_.push_back(0);
    }
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        ++lineEnds_;
        if (++blockLineEnds_.back() < linesPerBlock) {
            text[at] = QChar::LineSeparator;
        } else {
            blockLineEnds_.push_back(0);
        }
    }
    // While the text goes in and the view scrolls to it, the viewport does not repaint; it
    // repaints once, when the event loop comes to it.
    QWidget* viewport = edit->viewport();
    const bool repaintsAsItGoes = viewport->updatesEnabled();
    viewport->setUpdatesEnabled(false);
    // Inserted with a cursor of its own at the end: appendPlainText would start a new paragraph
    // for every call, and moving the widget's cursor would drop what the user has selected.
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (lineEnds_ > keptLines) {
        const std::size_t excess = lineEnds_ - keptLines;
        dropOldestLines(document, showsNotice ? 1 : 0, excess);
        droppedLines_ += excess;
    }
    if (droppedLines_ != droppedBefore) {
        const QString notice = QString::fromStdString(droppedLinesNotice(droppedLines_));
        QTextCursor first(document.firstBlock());
        if (showsNotice) {
            first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            first.insertText(notice);
        } else {
            first.insertText(notice + QLatin1Char('\n'));
        }
    }
    QScrollBar* scrollBar = edit->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    viewport->setUpdatesEnabled(repaintsAsItGoes);
}

void TextPane::dropOldestLines(QTextDocument& document, int firstBlock, std::size_t count) {
    const QTextBlock first = document.findBlockByNumber(firstBlock);
    QTextBlock block = first;
    int end = first.position();
    // Whole blocks first, then the lines of the next one up to the line separator after them.
    while (count > 0 && blockLineEnds_.size() > 1 && count >= blockLineEnds_.front()) {
        end = block.position() + block.length();
        count -= blockLineEnds_.front();
        lineEnds_ -= blockLineEnds_.front();
        blockLineEnds_.pop_front();
        block = block.next();
    }
    if (count > 0 && block.isValid()) {
        const QString lines = block.text();
        qsizetype separator = -1;
        for (std::size_t line = 0; line < count && (separator >= 0 || line == 0); ++line) {
            separator = lines.indexOf(QChar::LineSeparator, separator + 1);
        }
        if (separator >= 0) {
            end = block.position() + static_cast<int>(separator) + 1;
            blockLineEnds_.front() -= count;
            lineEnds_ -= count;
        }
    }
    QTextCursor oldest(first);
    oldest.setPosition(end, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

} // namespace toolkit
