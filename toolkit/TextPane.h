// A read-only text pane the program appends to.
#pragma once

#include "Element.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace toolkit {

// A handle on a read-only text control of a Form (a QPlainTextEdit). The user cannot edit it.
class TextPane : public Element {
public:
    explicit TextPane(QWidget* textWidget);
    ~TextPane() override;

    // Adds `text` (bytes shown as UTF-8) at the end and shows it. On the GUI thread the widget
    // changes before this returns; from another thread (which then holds uiLock) the text is
    // kept and the widget update is queued to the GUI thread. Order is kept either way. A
    // character split between two calls is shown whole once its last byte arrives. Costs a copy
    // of the text; never fails, also once the widget is gone.
    void appendText(std::string_view text);

    // Everything appended so far, as UTF-8, including text whose widget update is still queued.
    // Safe from any thread.
    std::string text() const;

private:
    struct Display;
    void showPending();
    void show(std::string_view text);

    // Guards pending_ and shownText_, so start-up may append on the GUI thread without uiLock.
    // Taken after uiLock, never before it (see the lock table in docs/ARCHITECTURE.md).
    mutable std::mutex textMutex_;
    std::string pending_;   // appended off the GUI thread, not yet in the widget
    std::string shownText_; // what the widget was given, as UTF-8 bytes
    std::string flushName_ = "the update of a text pane"; // names a failed flush in its report
    std::unique_ptr<Display> display_;                    // GUI thread only
};

} // namespace toolkit
