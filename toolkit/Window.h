// Top-level windows: showing an element as a window, removing it, waiting for it to go.
#pragma once

#include "Element.h"

#include <string_view>

namespace toolkit {

// Layout units, in which divider bars and the layout's sizes are given, are typographic points:
// one unit is 1/72 inch, 4/3 of a device-independent pixel at 96 dpi.
int unitsToPixels(double units);

// Shows `element` as a top-level window titled `title`, under the application name
// `applicationName` (QCoreApplication::applicationName; the display name stays unset, so the
// window manager shows the title exactly as given). Closing it through the window manager
// deletes the window (see below) without ending the program; whoever awaits it is released.
// Does nothing for a deleted window. GUI thread only.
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

} // namespace toolkit
