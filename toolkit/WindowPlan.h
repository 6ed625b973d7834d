// Where two windows open so that both fit the screen and neither covers the other.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace toolkit {

// What a window asks for, its frame included.
struct WindowNeeds {
    QSize natural;
    QSize minimum;
};

// The frames two windows open in.
struct WindowPlan {
    QRect main;
    QRect companion;
};

// Plans the frames of a main window and its companion on `screens` (their available areas,
// taskbars excluded; the primary one first; at least one; all of one desktop, in its
// coordinates, as a window can be moved from one to another):
//  - two screens or more: `main` fills the second, `companion` opens at the top left of the
//    first at its natural size, as far as that screen holds it;
//  - one screen wide enough for both side by side (the main window keeping at least half its
//    width and its own minimum): `main` at the left, as wide as it asks but never less than
//    three fifths of the screen (as far as the companion keeps its minimum width) nor so wide
//    that the companion gets less than its minimum width, `companion` the rest at the right;
//    both the screen's full height;
//  - otherwise `companion` across the bottom at its minimum height, `main` above it; on a
//    screen lower than both minimums together, `main` keeps its minimum height and the two
//    overlap by the difference (the only case where they do).
// Every frame lies inside its screen, also when a window's minimum is larger than the screen
// (it is cut to the screen then). Costs nothing worth counting; no display needed.
WindowPlan planWindows(const std::vector<QRect>& screens, const WindowNeeds& main,
                       const WindowNeeds& companion);

} // namespace toolkit
