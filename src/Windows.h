// The windows as the keys change them: the panes' arrangement, text size, dimming; and Exit.
#pragma once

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
// typescript says why not. With uiLock held.
enum class ZoomChange { Larger, Smaller, Usual };
void ChangeZoom(ZoomChange change);

// The action of "exit" and Ctrl+Q: stops a run and closes both windows, which ends the program.
void ExitAction(toolkit::Form& form);

} // namespace palimbo
