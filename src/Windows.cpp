// The windows as the keys change them: the panes' arrangement, text size, fit, dimming; and
// Exit.
#include "Windows.h"

#include "AppState.h"
#include "ExportAction.h"
#include "Messages.h"
#include "Preferences.h"
#include "ShareLive.h"
#include "Walk.h"

#include "sourcepane/pane/Zoom.h"
#include "toolkit/Window.h"

namespace palimbo {

namespace {

AppState& state = State();

// While presenting, the text size is the presentation's: the choice kept is the one before it,
// which ending the presentation puts back.
bool KeepsTextSize() {
    return !state.presentation.has_value();
}

void SetFit(bool fit) {
    state.paneRoom->setTextSizing(fit ? sourcepane::TextSizing::Fit
                                      : sourcepane::TextSizing::Chosen);
    if (!KeepsTextSize()) {
        return;
    }
    KeepOrSayWhyNot("Whether to fit the text", [&] { KeepFitText(fit); });
}

} // namespace

void ToggleDimming() {
    state.dimming = state.dimming == sourcepane::Dimming::None
                        ? sourcepane::Dimming::OutsideHighlight
                        : sourcepane::Dimming::None;
    for (const View& view : state.views) {
        view.pane->setDimming(state.dimming);
    }
}

void ArrangePanes() {
    toolkit::VerticalSplit& split = *state.viewsWindow;
    split.setArrangement(split.nextArrangement());
    state.paneRoom->requestUpdate();
    KeepOrSayWhyNot("The arrangement of the panes", [&] { KeepArrangement(split.arrangement()); });
}

void ChangeZoom(ZoomChange change) {
    const int kept = sourcepane::zoomStep();
    if (state.paneRoom->textSizing() == sourcepane::TextSizing::Fit) {
        // From the size the panes show, not the one chosen before fit: Ctrl+- makes the text
        // one point smaller than it is.
        sourcepane::setZoomStep(sourcepane::paneTextStep());
        SetFit(false);
    }
    switch (change) {
    case ZoomChange::Larger:
        sourcepane::zoomIn();
        break;
    case ZoomChange::Smaller:
        sourcepane::zoomOut();
        break;
    case ZoomChange::Usual:
        sourcepane::resetZoom();
        break;
    }
    // At a bound, or at the usual size already, the key changes nothing and nothing is written.
    if (sourcepane::zoomStep() == kept || !KeepsTextSize()) {
        return;
    }
    KeepOrSayWhyNot("The text size", [&] { KeepZoomStep(sourcepane::zoomStep()); });
}

void ToggleFit() {
    SetFit(state.paneRoom->textSizing() != sourcepane::TextSizing::Fit);
}

void RestoreTextSize(sourcepane::TextSizing sizing, int zoomStep) {
    state.paneRoom->setTextSizing(sizing);
    sourcepane::setZoomStep(zoomStep);
}

void ExitAction(toolkit::Form& form) {
    StopRunning();
    // Every viewer is told the presentation has ended, and every connection closes; a live page
    // being made stops within a line.
    StopSharing();
    AbandonLivePage();
    // An export under way writes nothing more: the program ends without a partial page, and
    // without waiting for a named pipe's reader.
    AbandonExport();
    toolkit::deleteWindow(*state.viewsFrame);
    toolkit::deleteWindow(form);
}

} // namespace palimbo
