// A button the user presses to run an action.
#pragma once

#include "Element.h"

#include <string>

namespace toolkit {

// A handle on a button control of a Form (any QAbstractButton). GUI thread only.
class Button : public Element {
public:
    explicit Button(QWidget* buttonWidget);

    // The button's label, as UTF-8; empty once the widget is gone.
    std::string label() const;
};

} // namespace toolkit
