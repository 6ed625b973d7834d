// A read-only text pane the program appends to.
#pragma once

#include "Element.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace toolkit {

// A handle on a read-only text control of a Form (a QPlainTextEdit). The user cannot edit it.
// The widget's document is the one copy of what the pane shows; appends wait in a small queue of
// bytes until the GUI thread's event loop next turns, and go in together then, laid out and
// scrolled to once. The pane keeps the last keptLines lines: past them the oldest go, and the
// first line says how many went.
class TextPane : public Element {
public:
    // The most lines the pane keeps, besides the line saying how many were dropped and the last
    // line while it has no line end yet.
    static constexpr std::size_t keptLines = 100'000;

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
    // are not UTF-8 come back as U+FFFD once shown). GUI thread only. Costs a copy of the text.
    std::string text() const;
    // How many of the oldest lines were dropped to keep keptLines. GUI thread only.
    std::uint64_t droppedLines() const { return droppedLines_; }

private:
    struct Display;
    // Puts what waits into the widget, drops the lines past keptLines and scrolls to the end.
    void showPending();

    // Guards pending_ and flushQueued_, so start-up may append on the GUI thread without uiLock.
    // Taken after uiLock, never before it (see the lock table in docs/ARCHITECTURE.md).
    mutable std::mutex textMutex_;
    std::string pending_;      // appended, not yet in the widget
    bool flushQueued_ = false; // a showPending() is queued that will take pending_
    std::string flushName_ = "the update of a text pane"; // names a failed flush in its report
    std::uint64_t droppedLines_ = 0;                      // GUI thread only
    std::unique_ptr<Display> display_;                    // GUI thread only
};

// The first line of a text pane that dropped `count` lines, its line end left out.
std::string droppedLinesNotice(std::uint64_t count);

} // namespace toolkit
