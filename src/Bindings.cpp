// What the controls, the keys and the window manager's close requests of both windows run.
#include "Bindings.h"

#include "AppState.h"
#include "ExportAction.h"
#include "KeyTable.h"
#include "PaneLook.h"
#include "Present.h"
#include "Procedures.h"
#include "Reparse.h"
#include "Walk.h"

#include "toolkit/Keys.h"
#include "toolkit/Window.h"

#include <functional>

namespace palimbo {

namespace {

AppState& state = State();

// The button a key presses, for a command that has one in this layout.
toolkit::Button* ButtonOf(Controller& controller, Command command) {
    switch (command) {
    case Command::Step:
        return &controller.step;
    case Command::Back:
        return controller.back;
    case Command::Run:
        return &controller.run;
    case Command::Reparse:
        return &controller.reparse;
    case Command::Export:
        return controller.exportPage;
    case Command::Exit:
        return &controller.exit;
    case Command::First:
    case Command::Last:
    case Command::RunFaster:
    case Command::RunSlower:
    case Command::ZoomIn:
    case Command::ZoomOut:
    case Command::ResetZoom:
    case Command::ToggleDimming:
    case Command::ToggleFit:
    case Command::Arrange:
    case Command::FullScreen:
    case Command::Present:
    case Command::LeaveFullScreen:
        break;
    }
    return nullptr;
}

// What a key pressed in `window` does that presses no button.
std::function<void()> HandlerOf(Command command, toolkit::Element& window) {
    const auto withTheForm = [](void (*action)(toolkit::Form&)) {
        return [action] { action(*state.controller->form); };
    };
    switch (command) {
    case Command::Step:
        return withTheForm(StepAction);
    case Command::Back:
        return withTheForm(BackAction);
    case Command::First:
        return withTheForm(HomeAction);
    case Command::Last:
        return withTheForm(EndAction);
    case Command::Run:
        return withTheForm(RunAction);
    case Command::Reparse:
        return withTheForm(ReparseAction);
    case Command::Export:
        return withTheForm(ExportAction);
    case Command::Exit:
        return withTheForm(ExitAction);
    case Command::RunFaster:
        return [] { ChangeRunSpeed(SpeedChange::Faster); };
    case Command::RunSlower:
        return [] { ChangeRunSpeed(SpeedChange::Slower); };
    // The text size of every pane and of the controller's list and typescript together.
    case Command::ZoomIn:
        return [] { ChangeZoom(ZoomChange::Larger); };
    case Command::ZoomOut:
        return [] { ChangeZoom(ZoomChange::Smaller); };
    case Command::ResetZoom:
        return [] { ChangeZoom(ZoomChange::Usual); };
    case Command::ToggleDimming:
        return ToggleDimming;
    case Command::ToggleFit:
        return ToggleFit;
    case Command::Arrange:
        return ArrangePanes;
    // For the window the key is pressed in: the views on the projector, the controller on the
    // laptop.
    case Command::FullScreen:
        return [&window] { toolkit::toggleFullScreen(window); };
    case Command::Present:
        return TogglePresenting;
    case Command::LeaveFullScreen:
        return [&window] { EndPresentingOrLeaveFullScreen(window); };
    }
    return {};
}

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
}

void BindKeys(Controller& controller, toolkit::Element& viewsWindow) {
    for (toolkit::Element* window :
         {static_cast<toolkit::Element*>(controller.form.get()), &viewsWindow}) {
        for (const KeyBinding& binding : KeyBindings()) {
            toolkit::Button* button = ButtonOf(controller, binding.command);
            for (const std::string_view keys : binding.keys) {
                if (button != nullptr) {
                    toolkit::attachShortcut(*button, keys, *window);
                } else {
                    toolkit::attachKeys(*window, keys, HandlerOf(binding.command, *window));
                }
            }
        }
    }
}

void ExitOnClose(Controller& controller, toolkit::Element& viewsWindow) {
    const auto exit = [] { ExitAction(*state.controller->form); };
    toolkit::setCloseAction(*controller.form, exit);
    toolkit::setCloseAction(viewsWindow, exit);
}

void ExitAction(toolkit::Form& form) {
    StopRunning();
    toolkit::deleteWindow(*state.viewsFrame);
    toolkit::deleteWindow(form);
}

} // namespace palimbo
