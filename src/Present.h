// Presenting (F5): the views full screen on the projector with their text fitted, and back.
#pragma once

#include "toolkit/Element.h"

namespace palimbo {

// F5: starts presenting, or ends it. Starting keeps where both windows stand and how the text
// is sized, fits the panes' text to their room (not kept for the next start) and puts the views
// window full screen on the projector's screen (see toolkit::showFullScreenOnProjector), with
// the keyboard focus: on a desktop of two screens the controller stays on the other one; on
// one screen it goes behind the views window, where every key still works. Ending puts both
// windows back where they stood and the text size as it was. Changes nothing of the walk and
// does not stop a run. With uiLock held, on the GUI thread.
void TogglePresenting();

// Escape: ends presenting, or else leaves full screen in the window it is pressed in (the
// views window, or the controller given).
void EndPresentingOrLeaveFullScreen(toolkit::Element& window);

bool IsPresenting();

} // namespace palimbo
