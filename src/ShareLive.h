// Share live: the walk-through served to the audience's browsers, following every step.
#pragma once

#include "toolkit/Form.h"

namespace palimbo {

// The action of "live" and of its key: starts sharing what the panes hold now (the live page and
// channel, see liveshare::LiveShare) under a new link, listening as the settings say
// (ReadShareSettings); or, while sharing, stops: every viewer is told the presentation has ended
// and every connection closes, and a page still being made is given up. The share listens at
// once and the controller shows its link, "Preparing the page to share live at LINK", while the
// page is made from a copy of what the panes hold, on a thread of its own, so the windows go on
// answering (a procedure of a million lines takes seconds); a viewer who opens the link meanwhile
// is told the page is being prepared and gets it by itself once it is there. Then the typescript
// says the links, and the controller the viewers. A share that cannot start is said in the
// typescript and the button stays out. Does not stop a run. With uiLock held, on the GUI
// thread.
void ShareLiveAction(toolkit::Form& form);
// The action of "showLink": the window with the link in large letters and as a QR code, on the
// screen the views are on (the projector), filling it. While not sharing, the typescript says
// there is no link yet.
void ShowLinkAction(toolkit::Form& form);

// Gives the viewers the files as they were read again: starts making, from a copy of what the
// panes hold now and on a thread of its own, a new page for new viewers and the new page data
// for the open pages; a page still being made for the files read before is given up. Until it
// is made, viewers keep the page they have (new ones get it too) and each move of the walk still
// reaches them at once, in the order made; once it is made, the open pages get its data, then
// where the presenter stands in it. Nothing while not sharing. With uiLock held, on the GUI
// thread.
void ShareTheFilesReadAgain();
// Whether a page for the share is being made now (the first one, or one for the files read
// again). With uiLock held.
bool IsMakingTheLivePage();
// Stops sharing, as Exit and closing a window do, and hides the link's window; a page still
// being made is given up without waiting for it. Waits at most half a second for the goodbyes
// to leave. With uiLock held, or before the windows are shown.
void StopSharing();
// Gives up the live page being made, if any, as StopSharing does, and waits, at most
// exportPatienceAtExit, until its thread has stopped (it stops within a line), so that it uses
// nothing the end of the program takes away. Touches nothing but that task, so it may run with or
// without uiLock, and among the preparations for an abrupt exit.
void AbandonLivePage();

// Makes the share and what tells of its viewers, before any window is shown: stopped, the
// button out.
void PrepareSharing();

} // namespace palimbo
