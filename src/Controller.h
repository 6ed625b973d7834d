// The controller window: the form built from its layout and the controls the program uses.
#pragma once

#include "sourcepane/pane/Zoom.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/ResourcePath.h"
#include "toolkit/TextPane.h"

#include <memory>
#include <variant>

namespace palimbo {

// The controller form and typed handles on the controls the program uses, each looked up once,
// when the controller is loaded; the rest of the program goes through these handles. They
// belong to the form and live as long as it does. A layout must hold six of them; `exportPage`,
// `back`, `position`, `watch`, the presenter's view (`notes`, `next`, `clock`), `goOn`, `live`,
// `showLink` and `sharing` it may leave out, and they are null then.
struct Controller {
    std::unique_ptr<toolkit::Form> form;
    toolkit::Button& reparse;
    toolkit::Button* exportPage; // the button "export"
    toolkit::Button* back;
    toolkit::Button& step;
    toolkit::Button& run;
    toolkit::Button& exit;
    toolkit::ListBrowser& procedures;
    toolkit::TextPane& typescript;
    toolkit::Label* position; // the line that says where the walk stands
    toolkit::Button* watch;   // "Reload on save", a check box
    // The presenter's view, which only the controller shows: the step's notes, what a Step
    // shows next, the time and the clock.
    toolkit::Label* notes;
    toolkit::Label* next;
    toolkit::Label* clock;
    toolkit::Button* goOn;     // "Go on to the next procedure", a check box
    toolkit::Button* live;     // "Share live", a button that stays pressed in while sharing
    toolkit::Button* showLink; // "Show link": the window with the link for the projector
    toolkit::Label* sharing;   // the links and the number of viewers while sharing
};

// Keeps the controller's list, typescript and presenter's view at the panes' zoom, as many
// points larger or smaller than their own size as the panes' text is than the desktop's, from its
// construction on. GUI thread only.
class ControllerZoom final : public sourcepane::ZoomFollower {
public:
    explicit ControllerZoom(Controller& controller);
    ~ControllerZoom() override = default;
    void applyZoom() override;

private:
    Controller& controller_;
};

// A controller, or the reason its layout cannot be used.
using LoadedController = std::variant<std::unique_ptr<Controller>, toolkit::LayoutError>;

// Builds the controller form from the layout resource "Palimbo.plf", taken from the first place
// of `path` that holds it, and looks up its controls: the buttons "reparse", "step", "run" and
// "exit", the list browser "procedures" and the text pane "typescript"; and, when the layout has
// them, the buttons "export", "back", "live" and "showLink", the labels "position", "notes",
// "next", "clock" and "sharing" and the check boxes "watch" and "goOn". Gives the layout error,
// which names the resource and the control at fault, when the layout cannot be read or built,
// when one of the six names belongs to no control, or when any of the seventeen belongs to more
// than one control or to a control of another kind. Binds nothing. Costs one layout load.
// GUI thread only.
LoadedController LoadController(const toolkit::ResourcePath& path);

} // namespace palimbo
