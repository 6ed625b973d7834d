// The button handle's reading of its QAbstractButton.
#include "Button.h"

#include <QAbstractButton>

namespace toolkit {

Button::Button(QWidget* buttonWidget) : Element(buttonWidget, Ownership::Borrowed) {}

std::string Button::label() const {
    const auto* button = qobject_cast<const QAbstractButton*>(widget());
    return button == nullptr ? std::string() : button->text().toStdString();
}

} // namespace toolkit
