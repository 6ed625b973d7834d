// The base of everything the toolkit can show: a handle on one widget.
#pragma once

#include <memory>

class QWidget;

namespace toolkit {

// A window element: wraps one widget. An Owned element deletes its widget when destroyed (unless
// Qt has already deleted it with its parent); a Borrowed handle (a control looked up in a Form)
// never deletes anything. Elements are touched only on the GUI thread, or under uiLock by
// operations documented as safe from other threads.
class Element {
public:
    enum class Ownership { Owned, Borrowed };

    Element(QWidget* widget, Ownership ownership);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // The widget, or null once Qt has deleted it. For the toolkit and the source pane widget.
    QWidget* widget() const;

    // Gives the widget the keyboard focus in its window: at once when the window is active, and
    // otherwise once it is. Nothing once the widget is gone. GUI thread.
    void takeKeyboardFocus();

private:
    struct Guard;
    std::unique_ptr<Guard> guard_;
    Ownership ownership_;
};

} // namespace toolkit
