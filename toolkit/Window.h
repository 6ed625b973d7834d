// Top-level windows: showing an element as a window, removing it, waiting for it to go.
#pragma once

#include "Element.h"

#include <functional>
#include <string_view>

namespace toolkit {

// Layout units, in which divider bars and the layout's sizes are given, are typographic points:
// one unit is 1/72 inch, 4/3 of a device-independent pixel at 96 dpi.
int unitsToPixels(double units);

// Names the desktop's menu entry the program's windows belong to: its .desktop file's name
// without the suffix. A desktop uses it (on Wayland, as the windows' app id) to show the entry's
// icon and name for the windows and to group them under it. Takes effect for windows shown after
// the call. GUI thread only.
void nameDesktopEntry(std::string_view desktopEntryId);

// Shows `element` as a top-level window titled `title`, under the application name
// `applicationName` (QCoreApplication::applicationName; the display name stays unset, so the
// window manager shows the title exactly as given). Closing it through the window manager
// deletes the window (see below) without ending the program, unless setCloseAction gave it
// something else to do; whoever awaits it is released. A window placeTogether planned opens
// where it planned it, any other at its natural size beside the windows shown before. Does
// nothing for a deleted window. GUI thread only.
void installWindow(Element& element, std::string_view applicationName, std::string_view title);

// Removes the element's top-level window. The element and its widgets stay alive, so objects the
// program holds stay valid; a deleted window is never shown again. A second call is harmless.
void deleteWindow(Element& element);

// True once the element's window has been deleted, by deleteWindow or by the window manager.
bool isWindowDeleted(const Element& element);

// Runs the event loop on the GUI thread until the element's window has been deleted, by
// deleteWindow or by the user closing it (or its widget is destroyed). Returns at once when it
// already has been. Must not be called with uiLock held.
void awaitDelete(Element& element);

// What a close request for the element's window (from the window manager, or QWidget::close)
// does from now on: instead of deleting the window, `action` runs a moment later on the event
// thread through runGuarded, named "closing the window" in a failure report. An empty action
// puts back the deletion. GUI thread only.
void setCloseAction(Element& element, std::function<void()> action);

// Full screen for the element's top-level window: on, or off again (back to the size and place
// it had); off, and nothing for a window not full screen. GUI thread only.
void toggleFullScreen(Element& element);
void leaveFullScreen(Element& element);
bool isFullScreen(const Element& element);

// Plans where two windows about to be installed open, so that both are wholly on screen and
// neither covers the other: `main` takes the larger share, as wide as it asks if the screen
// allows (its natural width, widened by `mainExtraWidth` pixels of the desktop, which may be
// negative), `companion` the rest, beside it, or below it at its minimum size when the screen
// is too narrow for both side by side. With two screens or more on the desktop (monitors of one
// X screen), `main` fills the second and `companion` opens on the first at its natural size. A
// second X screen is a desktop of its own, which the windows do not reach: they open on the
// primary screen's and fit it as they fit a display of one screen. The window manager's frames
// count, once it has told their size: the windows are fitted again then, for up to three seconds
// after they are shown. GUI thread only.
void placeTogether(Element& main, Element& companion, int mainExtraWidth);

} // namespace toolkit
