// The windows as the keys change them: the panes' arrangement, text size, fit, dimming; and
// Exit.
#pragma once

#include "sourcepane/pane/PaneRoom.h"
#include "toolkit/Form.h"

namespace palimbo {

// Ctrl+D: every pane dims the lines outside the region shown, or stops dimming them. Changes
// nothing of the walk and does not stop a run. With uiLock held.
void ToggleDimming();

// Ctrl+L: arranges the panes the next way (stacked, columns, and for three or four panes a grid)
// and keeps it for the next start. One that cannot be kept is still used; the typescript says
// why. With uiLock held.
void ArrangePanes();
// Ctrl+=, Ctrl+- and Ctrl+0: the text of the panes and of the controller's list and typescript
// one point larger, one smaller, or the desktop's size; kept for the next start, or the
// typescript says why not. While the panes' text is fitted, each of them ends fit first, from
// the size fit gave them. While presenting, nothing is kept (see Present.h). With uiLock held.
enum class ZoomChange { Larger, Smaller, Usual };
void ChangeZoom(ZoomChange change);

// F: the panes' text fitted to their room (see sourcepane::PaneRoom), or back to the size
// chosen with the keys above; kept for the next start (but while presenting), or the
// typescript says why not. With uiLock held.
void ToggleFit();

// Sets how the panes' text is sized, and the zoom step, as they were (when a presentation
// ends), without keeping either. With uiLock held, on the GUI thread.
void RestoreTextSize(sourcepane::TextSizing sizing, int zoomStep);

// The action of "exit" and Ctrl+Q: stops a run and closes both windows, which ends the program.
void ExitAction(toolkit::Form& form);

} // namespace palimbo
