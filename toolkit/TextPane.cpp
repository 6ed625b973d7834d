// The read-only text pane: appends on the GUI thread at once, from other threads through a queue.
#include "TextPane.h"

#include "ActionGuard.h"
#include "Quoting.h"
#include "UiLock.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QWidget>

#include <utility>

namespace toolkit {

// What only the GUI thread touches.
struct TextPane::Display {
    // Queued flushes are posted to this object rather than to the widget: it dies with the pane,
    // and Qt drops the calls posted to it then, so a flush never reaches a destroyed pane.
    QObject updateContext;
    // Keeps the first bytes of a character whose last bytes have not arrived yet, so a write
    // split in the middle of a character does not show two replacement characters. A byte-order
    // mark at the start is shown like any other character rather than dropped.
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

TextPane::TextPane(QWidget* textWidget)
    : Element(textWidget, Ownership::Borrowed), display_(std::make_unique<Display>()) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(textWidget)) {
        edit->setReadOnly(true);
        flushName_ = "the update of the text pane " + inQuotes(edit->objectName().toStdString());
    }
}

TextPane::~TextPane() = default;

void TextPane::appendText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (onGuiThread()) {
        std::string shown;
        {
            std::scoped_lock lock(textMutex_);
            // Text queued by another thread came first, so it goes in first.
            shown = std::move(pending_);
            pending_.clear();
            shown += text;
            shownText_ += shown;
        }
        show(shown);
        return;
    }
    bool flushAlreadyQueued = false;
    {
        std::scoped_lock lock(textMutex_);
        flushAlreadyQueued = !pending_.empty();
        pending_ += text;
    }
    // One queued flush carries everything appended until it runs.
    if (!flushAlreadyQueued) {
        queueGuarded(&display_->updateContext, flushName_, [this] { showPending(); });
    }
}

std::string TextPane::text() const {
    std::scoped_lock lock(textMutex_);
    return shownText_ + pending_;
}

void TextPane::showPending() {
    std::string shown;
    {
        std::scoped_lock lock(textMutex_);
        shown = std::move(pending_);
        pending_.clear();
        shownText_ += shown;
    }
    show(shown);
}

void TextPane::show(std::string_view text) {
    const QString decoded =
        display_->decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    auto* edit = qobject_cast<QPlainTextEdit*>(widget());
    if (edit == nullptr || decoded.isEmpty()) {
        return;
    }
    // While the text goes in and the view scrolls to it, the viewport does not repaint: a shown
    // pane would otherwise move its pixels once per append (a Reparse appends its name checks
    // 100 bytes at a time), where one repaint afterwards shows the same.
    QWidget* viewport = edit->viewport();
    const bool repaintsAsItGoes = viewport->updatesEnabled();
    viewport->setUpdatesEnabled(false);
    // Inserted with a cursor of its own at the end: appendPlainText would start a new paragraph
    // for every call, and moving the widget's cursor would drop what the user has selected.
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(decoded);
    QScrollBar* scrollBar = edit->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    viewport->setUpdatesEnabled(repaintsAsItGoes);
}

} // namespace toolkit
