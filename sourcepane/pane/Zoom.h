// Font zoom shared by every pane: one step a point, followed by every live pane.
#pragma once

#include "toolkit/TextSize.h"

#include <QFont>

#include <optional>

namespace sourcepane {

// Each step makes the text (and the header) one point larger, a negative step smaller; 0 is the
// desktop's size. Panes made later (a Reparse) take it too; keeping it between runs is the
// program's (src/Preferences). GUI thread only, with or without uiLock.

// The smallest and largest point size zoom goes to; steps beyond them are clamped.
inline constexpr int smallestZoomedPointSize = toolkit::smallestTextPointSize;
inline constexpr int largestZoomedPointSize = toolkit::largestTextPointSize;

// Sets the zoom step and tells every ZoomFollower at once (each pane relays out its lines; costs
// time in proportion to the shown lines of all panes). The step is clamped so the text stays
// between smallestZoomedPointSize and largestZoomedPointSize.
void setZoomStep(int step);
// The current step, after clamping: 0 until setZoomStep changes it.
int zoomStep();
// One step larger, one step smaller, and back to the desktop's size.
void zoomIn();
void zoomOut();
void resetZoom();
// The largest step setZoomStep and setFittedStep allow, for the desktop's font.
int largestZoomStep();

// While the panes' text is fitted to their room (see PaneRoom), the step the fit found, which
// the panes and the caption bar take instead of the zoom step (the controller keeps the zoom
// step); nothing gives them the zoom step again. Clamped from 0 (the desktop's size: a fit is
// never smaller) to largestZoomStep. Every ZoomFollower is told when the panes' step changes.
void setFittedStep(std::optional<int> step);
std::optional<int> fittedStep();
// The step the panes' text takes now: the fitted one while there is one, else the zoom step.
int paneTextStep();

// The desktop's fixed-width font, which the panes' text starts from: fixedPitchFont of the
// platform's fixed font.
QFont desktopFixedFont();
// `font` itself when the font it resolves to is fixed-pitch; otherwise the system's monospace
// family at the same size and weight (a desktop may name a proportional font as its fixed one:
// qt6ct's default settings write "Sans Serif"), or, should that not be fixed-pitch either, the
// first installed fixed-pitch family. Costs a font look-up or two; more only when falling back
// past the monospace family.
QFont fixedPitchFont(QFont font);
// `font` grown or shrunk by the panes' step (paneTextStep), within the zoom's sizes; a font
// given in pixels (some desktops do that) zooms by pixels instead of points.
QFont zoomedFont(const QFont& font);
// The same at step `step`, whatever the step is now: what a pane would take at that size.
QFont fontAtStep(const QFont& font, int step);

// Whatever must follow the zoom: from its construction to its destruction, applyZoom() is called
// after every change of the step. GUI thread only.
class ZoomFollower {
public:
    ZoomFollower(const ZoomFollower&) = delete;
    ZoomFollower& operator=(const ZoomFollower&) = delete;

    // Takes the fonts for the current step.
    virtual void applyZoom() = 0;

protected:
    ZoomFollower();
    virtual ~ZoomFollower();
};

} // namespace sourcepane
