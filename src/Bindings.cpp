// What the controls, the keys and the window manager's close requests of both windows run.
#include "Bindings.h"

#include "AppState.h"
#include "ExportAction.h"
#include "KeyTable.h"
#include "Lecture.h"
#include "Procedures.h"
#include "Reparse.h"
#include "ShareLive.h"
#include "Walk.h"
#include "Windows.h"

#include "toolkit/Keys.h"
#include "toolkit/Window.h"

#include <string_view>

namespace palimbo {

namespace {

// Connects what the user does in the controller and the views window to the program's actions.
// Controls run their actions through the controller's form, and controls the layout leaves out are
// passed over. Keys come from the key table and are attached once for each window, through the
// row's button where there is one. A close request for either window ends in the same action as
// the exit button.
AppState& state = State();

} // namespace

void BindActions(Controller& controller) {
    toolkit::Form& form = *controller.form;
    toolkit::attachAction(form, controller.reparse, ReparseAction);
    if (controller.exportPage != nullptr) {
        toolkit::attachAction(form, *controller.exportPage, ExportAction);
    }
    if (controller.back != nullptr) {
        toolkit::attachAction(form, *controller.back, BackAction);
    }
    toolkit::attachAction(form, controller.step, StepAction);
    toolkit::attachAction(form, controller.run, RunAction);
    toolkit::attachAction(form, controller.exit, ExitAction);
    toolkit::attachAction(form, controller.procedures, PickAction);
    if (controller.watch != nullptr) {
        toolkit::attachAction(form, *controller.watch, WatchAction);
    }
    if (controller.live != nullptr) {
        toolkit::attachAction(form, *controller.live, ShareLiveAction);
    }
    if (controller.showLink != nullptr) {
        toolkit::attachAction(form, *controller.showLink, ShowLinkAction);
    }
    if (controller.goOn != nullptr) {
        toolkit::attachAction(form, *controller.goOn, GoOnAction);
    }
}

void BindKeys(Controller& controller, toolkit::Element& viewsWindow) {
    for (toolkit::Element* window :
         {static_cast<toolkit::Element*>(controller.form.get()), &viewsWindow}) {
        for (const KeyBinding& binding : KeyBindings()) {
            // Null both for a row without a button, such as Home, and for a button the layout
            // lacks. Without "back", for example, Left still reaches BackAction through the row's
            // run.
            toolkit::Button* button =
                binding.button != nullptr ? binding.button(controller) : nullptr;
            for (const std::string_view keys : binding.keys) {
                if (button != nullptr) {
                    toolkit::attachShortcut(*button, keys, *window);
                } else {
                    // Both captures are copies because the loop variables are gone when a key is
                    // pressed. The window must outlive the binding: F11, for one, acts on the
                    // window passed here.
                    toolkit::attachKeys(*window, keys,
                                        [run = binding.run, window] { run(*window); });
                }
            }
        }
    }
}

void ExitOnClose(Controller& controller, toolkit::Element& viewsWindow) {
    // Looks the controller up when the close request comes, so state.controller must be set by
    // then.
    const auto exit = [] { ExitAction(*state.controller->form); };
    toolkit::setCloseAction(*controller.form, exit);
    toolkit::setCloseAction(viewsWindow, exit);
}

} // namespace palimbo
