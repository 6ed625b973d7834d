// Key sequences bound on a window to something other than a button.
#pragma once

#include "Element.h"

#include <functional>
#include <string_view>

namespace toolkit {

// Runs `handler` on the event thread, with uiLock held, each time `keySequence` (Qt's portable
// text form, e.g. "Ctrl+=") is pressed while `window`'s window is the active one. Throws
// std::invalid_argument when the keys do not parse. GUI thread only.
void attachKeys(Element& window, std::string_view keySequence, std::function<void()> handler);

} // namespace toolkit
