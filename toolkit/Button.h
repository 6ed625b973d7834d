// A button the user presses to run an action.
#pragma once

#include "Element.h"

#include <memory>
#include <string>

namespace toolkit {

class GuiThreadUpdate;

// A handle on a button control of a Form (any QAbstractButton).
class Button : public Element {
public:
    explicit Button(QWidget* buttonWidget);
    ~Button() override;

    // The button's label, as UTF-8; empty once the widget is gone. GUI thread only.
    std::string label() const;

    // Shows the button pressed in (checked) or not, for a button that stands for something
    // going on; the first call makes it a button that can be checked, so a press also toggles
    // it until the action that runs says otherwise. On the GUI thread the widget changes before
    // this returns; from another thread, which then holds uiLock, the change is queued, and the
    // last one asked for is shown. Never fails, also once the widget is gone.
    void setChecked(bool checked);

    // What setChecked last asked for. On the GUI thread or under uiLock.
    bool isChecked() const { return checked_; }
    // Whether the widget shows checked right now: for a check box, what the user's toggle that
    // runs the action has just made it. False once the widget is gone. GUI thread only.
    bool isCheckedOnScreen() const;

private:
    void showChecked();

    bool checked_ = false;
    std::unique_ptr<GuiThreadUpdate> update_;
};

} // namespace toolkit
