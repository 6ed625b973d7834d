// The controller window: the form built from its layout and the controls the program uses.
#pragma once

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/ResourcePath.h"
#include "toolkit/TextPane.h"

#include <memory>
#include <variant>

namespace palimbo {

// The controller form and typed handles on the six controls the program relies on, each looked
// up once, when the controller is loaded; the rest of the program goes through these handles.
// They belong to the form and live as long as it does.
struct Controller {
    std::unique_ptr<toolkit::Form> form;
    toolkit::Button& reparse;
    toolkit::Button& step;
    toolkit::Button& run;
    toolkit::Button& exit;
    toolkit::ListBrowser& procedures;
    toolkit::TextPane& typescript;
};

// A controller, or the reason its layout cannot be used.
using LoadedController = std::variant<std::unique_ptr<Controller>, toolkit::LayoutError>;

// Builds the controller form from the layout resource "Palimbo.plf", taken from the first place
// of `path` that holds it, and looks up its controls: the buttons "reparse", "step", "run" and
// "exit", the list browser "procedures" and the text pane "typescript". Gives the layout error,
// which names the resource and the control at fault, when the layout cannot be read or built, or
// when one of these names belongs to no control, to more than one, or to a control of another
// kind. Binds nothing. Costs one layout load. GUI thread only.
LoadedController LoadController(const toolkit::ResourcePath& path);

} // namespace palimbo
