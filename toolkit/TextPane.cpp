// The read-only text pane: appends wait for the event loop's next turn, then go in together.
#include "TextPane.h"

#include "ActionGuard.h"
#include "Quoting.h"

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
        bytes = pending_.substr(0, whole);
        pending_.erase(0, whole);
    }
    auto* edit = qobject_cast<QPlainTextEdit*>(widget());
    if (edit == nullptr || bytes.empty()) {
        return;
    }
    QTextDocument& document = *edit->document();
    const std::uint64_t droppedBefore = droppedLines_;
    // The document's blocks: the notice once lines were dropped, the lines, the open last line.
    bool showsNotice = droppedLines_ > 0;
    const auto linesShown = [&] {
        return static_cast<std::uint64_t>(document.blockCount()) - 1 - (showsNotice ? 1 : 0);
    };
    // More new lines than the pane keeps: all it shows goes, and the oldest new ones never go
    // in (the first of them ends the line that was open).
    const std::size_t newLines = lineEndsIn(bytes);
    if (newLines > keptLines) {
        const std::size_t skipped = newLines - keptLines;
        droppedLines_ += linesShown() + skipped;
        bytes.erase(0, pastLineEnd(bytes, skipped));
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        showsNotice = false;
    }
    // While the text goes in and the view scrolls to it, the viewport does not repaint; it
    // repaints once, when the event loop comes to it.
    QWidget* viewport = edit->viewport();
    const bool repaintsAsItGoes = viewport->updatesEnabled();
    viewport->setUpdatesEnabled(false);
    // Inserted with a cursor of its own at the end: appendPlainText would start a new paragraph
    // for every call, and moving the widget's cursor would drop what the user has selected. A
    // byte-order mark at the start is shown like any other character rather than dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    if (const std::uint64_t lines = linesShown(); lines > keptLines) {
        const int firstLine = showsNotice ? 1 : 0;
        const auto excess = static_cast<int>(lines - keptLines);
        QTextCursor oldest(document.findBlockByNumber(firstLine));
        oldest.setPosition(document.findBlockByNumber(firstLine + excess).position(),
                           QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
        droppedLines_ += static_cast<std::uint64_t>(excess);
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

} // namespace toolkit
