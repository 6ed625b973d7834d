// The one key table, read by the bindings and by the help.
#include "KeyTable.h"

#include "AppState.h"
#include "ExportAction.h"
#include "Lecture.h"
#include "Present.h"
#include "PresenterClock.h"
#include "Reparse.h"
#include "ShareLive.h"
#include "Walk.h"
#include "Windows.h"

#include "toolkit/Window.h"

#include <algorithm>
#include <utility>

namespace palimbo {

namespace {

// A row's run for an action of the controller's, which is given the controller's form whichever
// window the keys were pressed in.
template <void (*action)(toolkit::Form&)> void OnTheController(toolkit::Element& /*window*/) {
    action(*State().controller->form);
}

} // namespace

const std::vector<KeyBinding>& KeyBindings() {
    static const std::vector<KeyBinding> bindings{
        {.keys = {"Space", "Right", "PgDown"},
         .help = "Step: show the next region, after the last the first",
         .button = [](Controller& controller) { return &controller.step; },
         .run = OnTheController<StepAction>},
        {.keys = {"Left", "PgUp", "Backspace"},
         .help = "Back: go back to the region shown before",
         .button = [](Controller& controller) { return controller.back; },
         .run = OnTheController<BackAction>},
        {.keys = {"Home"},
         .help = "show the procedure's first region",
         .run = OnTheController<HomeAction>},
        {.keys = {"End"}, .help = "show its last region", .run = OnTheController<EndAction>},
        // A lecture over several procedures, whether Step goes on to the next or not.
        {.keys = {"Ctrl+PgDown"},
         .help = "pick the next procedure in the list",
         .run = OnTheController<PickNextAction>},
        {.keys = {"Ctrl+PgUp"},
         .help = "pick the previous procedure in the list",
         .run = OnTheController<PickPreviousAction>},
        {.keys = {"Ctrl+T"},
         .help = "start the presenter's time again at 0:00",
         .run = [](toolkit::Element& /*window*/) { ResetPresenterClock(); }},
        {.keys = {"R"},
         .help = "Run: step on by itself to the end; again, stop",
         .button = [](Controller& controller) { return &controller.run; },
         .run = OnTheController<RunAction>},
        {.keys = {"["},
         .help = "run faster: half the time a step, down to 0.1 s",
         .run = [](toolkit::Element& /*window*/) { ChangeRunSpeed(SpeedChange::Faster); }},
        {.keys = {"]"},
         .help = "run slower: twice the time a step, up to 6.4 s",
         .run = [](toolkit::Element& /*window*/) { ChangeRunSpeed(SpeedChange::Slower); }},
        {.keys = {"Ctrl+R"},
         .help = "Reparse: read every file again from disk",
         .button = [](Controller& controller) { return &controller.reparse; },
         .run = OnTheController<ReparseAction>},
        {.keys = {"Ctrl+S"},
         .help = "Export: save the walk-through as one web page",
         .button = [](Controller& controller) { return controller.exportPage; },
         .run = OnTheController<ExportAction>},
        {.keys = {"Ctrl+Shift+S"},
         .help = "Share live: serve it to browsers; again, stop",
         .button = [](Controller& controller) { return controller.live; },
         .run = OnTheController<ShareLiveAction>},
        {.keys = {"Ctrl+Q"},
         .help = "Exit: close both windows and end the program",
         .button = [](Controller& controller) { return &controller.exit; },
         .run = OnTheController<ExitAction>},
        // The text size of every pane and of the controller's list and typescript together.
        {.keys = {"Ctrl+=", "Ctrl++"},
         .help = "make the text larger, the controller's too",
         .run = [](toolkit::Element& /*window*/) { ChangeZoom(ZoomChange::Larger); }},
        {.keys = {"Ctrl+-"},
         .help = "make it smaller",
         .run = [](toolkit::Element& /*window*/) { ChangeZoom(ZoomChange::Smaller); }},
        {.keys = {"Ctrl+0"},
         .help = "give it the usual size again",
         .run = [](toolkit::Element& /*window*/) { ChangeZoom(ZoomChange::Usual); }},
        {.keys = {"F"},
         .help = "fit the text to show every line whole; again, not",
         .run = [](toolkit::Element& /*window*/) { ToggleFit(); }},
        {.keys = {"Ctrl+D"},
         .help = "dim the lines outside the region; again, undim",
         .run = [](toolkit::Element& /*window*/) { ToggleDimming(); }},
        {.keys = {"Ctrl+L"},
         .help = "arrange the panes: stacked, in columns, in a grid",
         .run = [](toolkit::Element& /*window*/) { ArrangePanes(); }},
        // For the window the key is pressed in: the views on the projector, the controller on
        // the laptop.
        {.keys = {"F11"},
         .help = "full screen for the window it is pressed in, or not",
         .run = [](toolkit::Element& window) { toolkit::toggleFullScreen(window); }},
        {.keys = {"F5"},
         .help = "present: the views full screen, fitted; again, stop",
         .run = [](toolkit::Element& /*window*/) { TogglePresenting(); }},
        {.keys = {"Escape"},
         .help = "leave full screen, or stop presenting",
         .run = [](toolkit::Element& window) { EndPresentingOrLeaveFullScreen(window); }},
    };
    return bindings;
}

std::string ShownKeys(const KeyBinding& binding) {
    // Qt's short names of the two page keys, alone or after modifiers ("Ctrl+PgDown"); the
    // others read as they are written.
    static const std::pair<std::string_view, std::string_view> longNames[] = {
        {"PgDown", "Page Down"}, {"PgUp", "Page Up"}};
    std::string shown;
    for (const std::string_view key : binding.keys) {
        if (!shown.empty()) {
            shown += ", ";
        }
        std::string name(key);
        for (const auto& [qtName, longName] : longNames) {
            const std::size_t start = key.size() - std::min(key.size(), qtName.size());
            const bool isTheKey =
                key.substr(start) == qtName && (start == 0 || key[start - 1] == '+');
            if (isTheKey) {
                name = std::string(key.substr(0, start)) + std::string(longName);
            }
        }
        shown += name;
    }
    return shown;
}

} // namespace palimbo
