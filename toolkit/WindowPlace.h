// A window's place kept and put back, full screen on the projector's screen, one window behind
// another: what presenting does with the windows.
#pragma once

#include "Element.h"

#include <QRect>
#include <Qt>

#include <vector>

class QScreen;

namespace toolkit {

// Where an element's top-level window stands: its place and size, and whether it is full screen
// or maximised.
struct WindowPlace {
    QRect geometry; // the window's own, its frame left out; empty for no window
    Qt::WindowStates states;
};

// The element's window's place now. GUI thread only.
WindowPlace placeOf(const Element& element);

// Puts the element's window back where `place` says: out of full screen first when it was not
// full screen then, its place and size as they were. The window manager may take a moment to
// let a window out of full screen; the place is put back once it has (for up to two seconds).
// Nothing for an empty place or a deleted window. GUI thread only.
void restorePlace(Element& element, const WindowPlace& place);

// The screens of the primary screen's desktop, the primary one first: those a window of the
// program can be moved to. Another X screen is a desktop of its own, with its own origin, which a
// window opened on this one never reaches. None without a screen. GUI thread only.
std::vector<QScreen*> desktopScreens();

// Whether the desktop has two screens or more (a laptop with a projector).
bool hasSecondScreen();

// Puts the element's window full screen on the projector's screen: the desktop's second screen
// when it has two or more (see desktopScreens), else the only one; raised and given the keyboard
// focus. GUI thread only.
void showFullScreenOnProjector(Element& element);

// Puts `behind`'s window behind `front`'s, which is raised and given the keyboard focus. GUI
// thread only.
void putBehind(Element& behind, Element& front);

// Raises the element's window to the front, without taking the focus. GUI thread only.
void raiseWindow(Element& element);

} // namespace toolkit
