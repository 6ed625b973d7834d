// A line of text the program shows and changes.
#pragma once

#include "Element.h"

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class GuiThreadUpdate;

// A handle on a label control of a Form (a QLabel), which shows plain text: a "<" in it is
// shown, never taken for markup.
class Label : public Element {
public:
    explicit Label(QWidget* labelWidget);
    ~Label() override;

    // Shows `text` (bytes shown as UTF-8). On the GUI thread the widget changes before this
    // returns; from another thread, which then holds uiLock, the change is queued to the GUI
    // thread, and of several queued texts the last one is shown. A screen reader is told of the
    // new text. Never fails, also once the widget is gone.
    void setText(std::string_view text);

    // The text last given to setText, shown or about to be. On the GUI thread or under uiLock.
    const std::string& text() const { return text_; }

    // Shows `text` when the pointer rests on the label, and gives it to screen readers as the
    // label's description; none for an empty text. Thread and lock as for setText.
    void setToolTip(std::string_view text);

    // For a label whose text changes too often to be read out at each change (a clock that
    // shows seconds): from now on screen readers know it by `name`, which its text no longer
    // changes, so setText tells them nothing; what they read of it is the description given by
    // setSpokenText. Thread and lock as for setText.
    void keepAccessibleName(std::string_view name);

    // What screen readers read of a label that keeps its name: its accessible description,
    // which they are told of only when it differs from the one before (so a clock that shows
    // seconds gives its time here to the minute). Thread and lock as for setText.
    void setSpokenText(std::string_view text);

private:
    void show();

    std::string text_;
    std::string toolTip_;
    std::string keptName_;
    std::string spokenText_;
    std::unique_ptr<GuiThreadUpdate> update_;
};

} // namespace toolkit
