// What the controls, the keys and the window manager's close requests of both windows run.
#pragma once

#include "Controller.h"

#include "toolkit/Element.h"

namespace palimbo {

// Binds each control of the controller to its action.
void BindActions(Controller& controller);

// Every key of the key table works in either window. In the controller, what has the focus
// takes only its own keys (a button Space and Enter, the browser Up and Down), so a clicker's
// Page Up and Page Down step whatever the presenter clicked last.
void BindKeys(Controller& controller, toolkit::Element& viewsWindow);

// Closing either window through the window manager ends the program the way Exit does: a
// controller left without its views would be a dead end.
void ExitOnClose(Controller& controller, toolkit::Element& viewsWindow);

} // namespace palimbo
