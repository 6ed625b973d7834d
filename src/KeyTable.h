// Every key the program binds, what it does, and how the help names it: the one key table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palimbo {

// What a key does. Those with a button of their own press it (Back and Export when the layout
// has one).
enum class Command {
    Step,
    Back,
    First,
    Last,
    Run,
    RunFaster,
    RunSlower,
    Reparse,
    Export,
    Exit,
    ZoomIn,
    ZoomOut,
    ResetZoom,
    ToggleDimming,
    ToggleFit,
    Arrange,
    FullScreen,
    Present,
    LeaveFullScreen
};

struct KeyBinding {
    Command command;
    // In Qt's portable text ("PgDown", "Ctrl+R", "["); each works in either window, and in the
    // controller whatever has the focus, but that a focused button takes Space and Enter and
    // the browser Up and Down.
    std::vector<std::string_view> keys;
    // What the help says the keys do, after them.
    std::string_view help;
};

// The table, in the order the help lists it. Adding a key: a row here, what its command does in
// BindKeys (src/Bindings.cpp), and a line in the README's table and the manual page's KEYS.
const std::vector<KeyBinding>& KeyBindings();

// The keys as people read them: "Space, Right, Page Down".
std::string ShownKeys(const KeyBinding& binding);

} // namespace palimbo
