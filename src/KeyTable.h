// Every key the program binds, what it does, and how the help names it: the one key table.
#pragma once

#include "Controller.h"

#include "toolkit/Button.h"
#include "toolkit/Element.h"

#include <string>
#include <string_view>
#include <vector>

namespace palimbo {

// One row of the key table: keys, what the help says of them, and what they do.
struct KeyBinding {
    // In Qt's portable text ("PgDown", "Ctrl+R", "["); each works in either window, and in the
    // controller whatever has the focus, but that a focused button takes Space and Enter and
    // the browser Up and Down.
    std::vector<std::string_view> keys;
    // What the help says the keys do, after them.
    std::string_view help;
    // The button the keys press, when the layout has it: they then do what a click does, and
    // the button shows the press. Null for keys that press no button.
    toolkit::Button* (*button)(Controller& controller) = nullptr;
    // What the keys do when they press no button, run guarded and told the window they were
    // pressed in. Every row has one.
    void (*run)(toolkit::Element& window) = nullptr;
};

// The table, in the order the help lists it; BindKeys (src/Bindings.cpp) binds every row in both
// windows. Adding a key: a row here, and a line in the README's table and the manual page's KEYS.
const std::vector<KeyBinding>& KeyBindings();

// The keys as people read them: "Space, Right, Page Down".
std::string ShownKeys(const KeyBinding& binding);

} // namespace palimbo
