// Key sequences bound on a window: to a button's activation, or to a handler of their own.
#pragma once

#include "Element.h"

#include <functional>
#include <string_view>

namespace toolkit {

class Button;

// Key sequences are given in Qt's portable text form ("Ctrl+R", "Space", "PgDown", "Ctrl+=")
// and work while `window`'s window is the active one. Both throw std::invalid_argument when the
// keys do not parse. GUI thread only.

// Binds `keySequence` on `window` to the activation of `button`: whatever is attached to the
// button runs, in the same way as for a press (a disabled button does nothing).
void attachShortcut(Button& button, std::string_view keySequence, Element& window);

// Runs `handler` on the event thread through runGuarded (so with uiLock held, and an exception
// it throws reported as a failure of `the action of the keys "KEYS"`) each time `keySequence`
// is pressed.
void attachKeys(Element& window, std::string_view keySequence, std::function<void()> handler);

} // namespace toolkit
