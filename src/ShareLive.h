// Share live: the walk-through served to the audience's browsers, following every step.
#pragma once

#include "toolkit/Form.h"

namespace palimbo {

// The action of "live" and of its key: starts sharing what the panes hold now (the live page and
// channel, see liveshare::LiveShare) under a new link, listening as the settings say
// (ReadShareSettings), and says the links in the typescript; or, while sharing, stops: every
// viewer is told the presentation has ended and every connection closes. A share that cannot
// start is said in the typescript and the button stays out. Does not stop a run. With uiLock
// held, on the GUI thread.
void ShareLiveAction(toolkit::Form& form);
// The action of "showLink": the window with the link in large letters and as a QR code, on the
// screen the views are on (the projector), filling it. While not sharing, the typescript says
// there is no link yet.
void ShowLinkAction(toolkit::Form& form);

// Gives the viewers the files as they were read again: a new page for new viewers, and the new
// page data for the open pages, before any place in them. Nothing while not sharing. With uiLock
// held, on the GUI thread.
void ShareTheFilesReadAgain();
// Stops sharing, as Exit and closing a window do, and hides the link's window. Waits at most
// half a second for the goodbyes to leave. With uiLock held, or before the windows are shown.
void StopSharing();

// Makes the share and what tells of its viewers, before any window is shown: stopped, the
// button out.
void PrepareSharing();

} // namespace palimbo
