// Loading the controller layout and looking up, once, each control the program uses.
#include "Controller.h"

#include "PalimboBundle.h"

#include "toolkit/TextSize.h"

#include <utility>

namespace palimbo {

// Turns the layout into a Controller, or into the layout error as a value, so the caller meets a
// bad layout as a result instead of an exception. The required controls come as references and the
// optional ones as pointers that may be null. ControllerZoom later works through these same
// handles and must not outlive the Controller it refers to.
LoadedController LoadController(const toolkit::ResourcePath& path) {
    try {
        std::unique_ptr<toolkit::Form> form = toolkit::loadForm(controllerLayoutName, path);
        toolkit::Button& reparse = form->button("reparse");
        toolkit::Button* exportPage = form->optionalButton("export");
        toolkit::Button* back = form->optionalButton("back");
        toolkit::Button& step = form->button("step");
        toolkit::Button& run = form->button("run");
        toolkit::Button& exit = form->button("exit");
        toolkit::ListBrowser& procedures = form->listBrowser("procedures");
        toolkit::TextPane& typescript = form->textPane("typescript");
        toolkit::Label* position = form->optionalLabel("position");
        toolkit::Button* watch = form->optionalCheckBox("watch");
        toolkit::Label* notes = form->optionalLabel("notes");
        toolkit::Label* next = form->optionalLabel("next");
        toolkit::Label* clock = form->optionalLabel("clock");
        toolkit::Button* goOn = form->optionalCheckBox("goOn");
        toolkit::Button* live = form->optionalButton("live");
        toolkit::Button* showLink = form->optionalButton("showLink");
        toolkit::Label* sharing = form->optionalLabel("sharing");
        // The values follow the member order of Controller; swapping neighbours of one type, such
        // as notes and next, would still compile. Moving the unique_ptr leaves the form where it
        // is, so the handles looked up above stay valid.
        return std::make_unique<Controller>(Controller{
            std::move(form), reparse, exportPage, back, step, run, exit, procedures, typescript,
            position, watch, notes, next, clock, goOn, live, showLink, sharing});
    } catch (const toolkit::LayoutError& error) {
        return error;
    }
}

ControllerZoom::ControllerZoom(Controller& controller) : controller_(controller) {
    // Brings the controls to the current zoom at once, without waiting for the next change.
    applyZoom();
}

void ControllerZoom::applyZoom() {
    toolkit::setTextSizeStep(controller_.procedures, sourcepane::zoomStep());
    toolkit::setTextSizeStep(controller_.typescript, sourcepane::zoomStep());
    // The layout may lack any of these three, hence the null check.
    for (toolkit::Label* label : {controller_.notes, controller_.next, controller_.clock}) {
        if (label != nullptr) {
            toolkit::setTextSizeStep(*label, sourcepane::zoomStep());
        }
    }
}

} // namespace palimbo
