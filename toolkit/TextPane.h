// A read-only text pane the program appends to.
#pragma once

#include "Element.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class QTextDocument;

namespace toolkit {

// A handle on a read-only text control of a Form (a QPlainTextEdit). The user cannot edit it.
// The widget's document is the one copy of what the pane shows; appends wait in a small queue of
// bytes until the GUI thread's event loop next turns, and go in together then, laid out and
// scrolled to once. Lines go in up to linesPerBlock to one of the document's blocks (paragraphs),
// the lines inside a block apart by line separators (U+2028), which the widget shows as line
// breaks: a block costs the document far more than its text, so a hundred thousand lines go in
// about ten times faster than one block each would, while a block stays short enough to be laid
// out whenever it comes into view. Whoever reads the pane, text() or a screen reader (see
// TextPaneAccessible.h), reads a line end there. The pane keeps the last keptLines lines: past
// them the oldest go, and the first line says how many went.
class TextPane : public Element {
public:
    // The most lines the pane keeps, besides the line saying how many were dropped and the last
    // line while it has no line end yet.
    static constexpr std::size_t keptLines = 100'000;
    // The most lines one block of the document holds.
    static constexpr std::size_t linesPerBlock = 64;

    explicit TextPane(QWidget* textWidget);
    ~TextPane() override;

    // Adds `text` (bytes shown as UTF-8) at the end: text() has it when this returns, from any
    // thread (one off the GUI thread holds uiLock). The widget shows it on the next turn of the
    // GUI thread's event loop, together with everything else appended until then, in the order
    // appended. A character split between two calls is shown whole once its last byte arrives.
    // Costs a copy of the text into the queue; never fails, also once the widget is gone (the
    // text is then dropped).
    void appendText(std::string_view text);

    // What the pane holds, as UTF-8: the widget's text and then what waits to go in (bytes that
    // are not UTF-8 come back as U+FFFD once shown; a line or paragraph separator in the text
    // appended comes back as a line end, as the widget shows it). GUI thread only. Costs a copy of
    // the text.
    std::string text() const;
    // How many of the oldest lines were dropped to keep keptLines. GUI thread only.
    std::uint64_t droppedLines() const { return droppedLines_; }

private:
    struct Display;
    // Puts what waits into the widget, drops the lines past keptLines and scrolls to the end.
    void showPending();
    // Drops the `count` oldest lines (fewer than the pane holds) from `document`, whose lines
    // begin at block `firstBlock`.
    void dropOldestLines(QTextDocument& document, int firstBlock, std::size_t count);

    // Guards pending_ and flushQueued_, so start-up may append on the GUI thread without uiLock.
    // Taken after uiLock, never before it (see the lock table in docs/ARCHITECTURE.md).
    mutable std::mutex textMutex_;
    std::string pending_;      // appended, not yet in the widget
    bool flushQueued_ = false; // a showPending() is queued that will take pending_
    std::string flushName_ = "the update of a text pane"; // names a failed flush in its report
    std::uint64_t droppedLines_ = 0;                      // GUI thread only
    // The line ends in each of the document's blocks of lines, oldest first (the notice's block
    // not counted); the last block's open line has none yet. GUI thread only.
    std::deque<std::size_t> blockLineEnds_;
    std::size_t lineEnds_ = 0;         // their sum: the whole lines shown
    std::unique_ptr<Display> display_; // GUI thread only
};

// The first line of a text pane that dropped `count` lines, its line end left out.
std::string droppedLinesNotice(std::uint64_t count);

} // namespace toolkit
