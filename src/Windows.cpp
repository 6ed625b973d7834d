// The windows as the keys change them: the panes' arrangement, text size, dimming; and Exit.
#include "Windows.h"

#include "AppState.h"
#include "ExportAction.h"
#include "Messages.h"
#include "Preferences.h"
#include "ShareLive.h"
#include "Walk.h"

#include "sourcepane/pane/Zoom.h"
#include "toolkit/Settings.h"
#include "toolkit/Window.h"

namespace palimbo {

namespace {

AppState& state = State();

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
    try {
        KeepArrangement(split.arrangement());
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("The arrangement of the panes", error);
    }
}

void ChangeZoom(ZoomChange change) {
    const int before = sourcepane::zoomStep();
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
    if (sourcepane::zoomStep() == before) {
        return;
    }
    try {
        KeepZoomStep(sourcepane::zoomStep());
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("The text size", error);
    }
}

void ExitAction(toolkit::Form& form) {
    StopRunning();
    // Every viewer is told the presentation has ended, and every connection closes.
    StopSharing();
    // An export under way writes nothing more: the program ends without a partial page, and
    // without waiting for a named pipe's reader.
    AbandonExport();
    toolkit::deleteWindow(*state.viewsFrame);
    toolkit::deleteWindow(form);
}

} // namespace palimbo
