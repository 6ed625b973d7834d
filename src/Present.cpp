// Presenting: the views window full screen on the projector with fitted text, and back again.
#include "Present.h"

#include "AppState.h"
#include "Windows.h"

#include "sourcepane/pane/Zoom.h"
#include "toolkit/Window.h"
#include "toolkit/WindowPlace.h"

namespace palimbo {

namespace {

AppState& state = State();

void StartPresenting() {
    toolkit::Element& views = *state.viewsFrame;
    toolkit::Element& controller = *state.controller->form;
    state.presentation = Presentation{toolkit::placeOf(views), toolkit::placeOf(controller),
                                      state.paneRoom->textSizing(), sourcepane::zoomStep()};
    state.paneRoom->setTextSizing(sourcepane::TextSizing::Fit);
    toolkit::showFullScreenOnProjector(views);
    // On the one screen there is, the audience sees nothing of the controller; its keys work in
    // the views window as well.
    if (!toolkit::hasSecondScreen()) {
        toolkit::putBehind(controller, views);
    }
}

void EndPresenting() {
    const Presentation was = *state.presentation;
    state.presentation.reset();
    RestoreTextSize(was.sizing, was.zoomStep);
    toolkit::restorePlace(*state.viewsFrame, was.views);
    toolkit::restorePlace(*state.controller->form, was.controller);
    toolkit::raiseWindow(*state.controller->form);
}

} // namespace

bool IsPresenting() {
    return state.presentation.has_value();
}

void TogglePresenting() {
    if (IsPresenting()) {
        EndPresenting();
    } else {
        StartPresenting();
    }
}

void EndPresentingOrLeaveFullScreen(toolkit::Element& window) {
    if (IsPresenting()) {
        EndPresenting();
        return;
    }
    toolkit::leaveFullScreen(window);
}

} // namespace palimbo
