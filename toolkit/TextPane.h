// A read-only text pane the program appends to.
#pragma once

#include "Element.h"

#include <string>
#include <string_view>

namespace toolkit {

// A handle on a read-only text control of a Form. The user cannot edit it.
class TextPane : public Element {
public:
    explicit TextPane(QWidget* textWidget);
    ~TextPane() override;

    // Adds `text` (bytes shown as UTF-8) at the end and shows it. On the GUI thread the widget
    // changes before this returns; from another thread (which then holds uiLock) the text is
    // kept and the widget update is queued to the GUI thread. Order is kept either way.
    // Never fails.
    void appendText(std::string_view text);

    // Everything appended so far, as UTF-8, including text whose widget update is still queued.
    // Under uiLock or on the GUI thread.
    std::string text() const;

private:
    void showPending();

    std::string pending_;   // appended off the GUI thread, not yet in the widget (under uiLock)
    std::string shownText_; // what the widget holds, as UTF-8 bytes
};

} // namespace toolkit
