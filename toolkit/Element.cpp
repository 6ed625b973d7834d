// The handle on one widget, which deletes it when the handle owns it.
#include "Element.h"

#include <QPointer>
#include <QWidget>

namespace toolkit {

// The QPointer goes null by itself when Qt deletes the widget (with its parent, say), so a
// handle never touches or deletes a widget twice.
struct Element::Guard {
    QPointer<QWidget> widget;
};

Element::Element(QWidget* widget, Ownership ownership)
    : guard_(std::make_unique<Guard>(Guard{widget})), ownership_(ownership) {}

Element::~Element() {
    if (ownership_ != Ownership::Owned) {
        return;
    }
    // Deleted at once rather than with deleteLater: at the end of the process no event loop is
    // left to carry out a deferred delete, and the widget must not outlive the application.
    delete guard_->widget.data();
}

QWidget* Element::widget() const {
    return guard_->widget.data();
}

void Element::takeKeyboardFocus() {
    if (QWidget* focused = widget()) {
        focused->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace toolkit
