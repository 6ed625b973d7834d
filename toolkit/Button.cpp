// The button handle: its label, and its pressed-in look changed on the GUI thread whoever asks.
#include "Button.h"

#include "GuiThreadUpdate.h"
#include "Quoting.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace toolkit {

Button::Button(QWidget* buttonWidget) : Element(buttonWidget, Ownership::Borrowed) {
    std::string name = "the update of a button";
    if (buttonWidget != nullptr) {
        name = "the update of the button " + inQuotes(buttonWidget->objectName().toStdString());
    }
    update_ = std::make_unique<GuiThreadUpdate>(std::move(name), [this] { showChecked(); });
}

Button::~Button() = default;

std::string Button::label() const {
    const auto* button = qobject_cast<const QAbstractButton*>(widget());
    return button == nullptr ? std::string() : button->text().toStdString();
}

bool Button::isCheckedOnScreen() const {
    const auto* button = qobject_cast<const QAbstractButton*>(widget());
    return button != nullptr && button->isChecked();
}

void Button::setChecked(bool checked) {
    checked_ = checked;
    update_->request();
}

void Button::showChecked() {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (button == nullptr) {
        return;
    }
    // A press toggles a checkable button by itself; what is shown is what was asked for. The
    // action bound to the button runs on the user's toggles, not on this one: its signals are
    // blocked meanwhile (screen readers are still told of the new state).
    const QSignalBlocker quiet(button);
    button->setCheckable(true);
    if (button->isChecked() != checked_) {
        button->setChecked(checked_);
    }
}

} // namespace toolkit
