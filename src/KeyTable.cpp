// The one key table, read by the bindings and by the help.
#include "KeyTable.h"

#include <utility>

namespace palimbo {

const std::vector<KeyBinding>& KeyBindings() {
    static const std::vector<KeyBinding> bindings{
        {Command::Step,
         {"Space", "Right", "PgDown"},
         "Step: show the next region, after the last the first"},
        {Command::Back, {"Left", "PgUp", "Backspace"}, "Back: go back to the region shown before"},
        {Command::First, {"Home"}, "show the procedure's first region"},
        {Command::Last, {"End"}, "show its last region"},
        {Command::Run, {"R"}, "Run: step on by itself to the end; again, stop"},
        {Command::RunFaster, {"["}, "run faster: half the time a step, down to 0.1 s"},
        {Command::RunSlower, {"]"}, "run slower: twice the time a step, up to 6.4 s"},
        {Command::Reparse, {"Ctrl+R"}, "Reparse: read every file again from disk"},
        {Command::Export, {"Ctrl+S"}, "Export: save the walk-through as one web page"},
        {Command::Exit, {"Ctrl+Q"}, "Exit: close both windows and end the program"},
        {Command::ZoomIn, {"Ctrl+=", "Ctrl++"}, "make the text larger, the controller's too"},
        {Command::ZoomOut, {"Ctrl+-"}, "make it smaller"},
        {Command::ResetZoom, {"Ctrl+0"}, "give it the usual size again"},
        {Command::ToggleFit, {"F"}, "fit the text to show every line whole; again, not"},
        {Command::ToggleDimming, {"Ctrl+D"}, "dim the lines outside the region; again, undim"},
        {Command::Arrange, {"Ctrl+L"}, "arrange the panes: stacked, in columns, in a grid"},
        {Command::FullScreen, {"F11"}, "full screen for the window it is pressed in, or not"},
        {Command::Present, {"F5"}, "present: the views full screen, fitted; again, stop"},
        {Command::LeaveFullScreen, {"Escape"}, "leave full screen, or stop presenting"},
    };
    return bindings;
}

std::string ShownKeys(const KeyBinding& binding) {
    // Qt's short names of the two page keys; the others read as they are written.
    static const std::pair<std::string_view, std::string_view> longNames[] = {
        {"PgDown", "Page Down"}, {"PgUp", "Page Up"}};
    std::string shown;
    for (const std::string_view key : binding.keys) {
        if (!shown.empty()) {
            shown += ", ";
        }
        std::string_view name = key;
        for (const auto& [qtName, longName] : longNames) {
            if (key == qtName) {
                name = longName;
            }
        }
        shown += name;
    }
    return shown;
}

} // namespace palimbo
