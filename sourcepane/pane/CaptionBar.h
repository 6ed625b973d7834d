// The bar at the foot of the views window that says, in words, what the step shows.
#pragma once

#include "Zoom.h"

#include "toolkit/Element.h"

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {
class GuiThreadUpdate;
}

namespace sourcepane {

// How much larger than the panes' text a caption is written, for the back of a lecture room.
inline constexpr double captionTextScale = 1.5;

// A label across the whole width, in the desktop's font at captionTextScale times the size of
// the panes' text (and following their zoom and fit), wrapping long captions over as many lines
// as they take: it asks its window for the whole caption's height (heightForWidth), and where
// the window gives it less (see toolkit::AreaWithBar; never less than its first line) it shows
// the lines that fit, cut after the last whole one with "…". Hidden while there is no caption.
// Its window's accessible description is the whole caption, and screen readers are told when it
// changes, so they read it with the step.
class CaptionBar : public toolkit::Element, private ZoomFollower {
public:
    CaptionBar(); // GUI thread only
    ~CaptionBar() override;

    // Shows `caption` (UTF-8, already printable; see AnnotatedSource::captionOf), or hides the
    // bar for an empty one. On the GUI thread the widget changes before this returns; from
    // another thread, which holds uiLock, it follows through one queued update. The same caption
    // again changes nothing.
    void setCaption(std::string_view caption);
    // The caption last given, shown or about to be; under uiLock or on the GUI thread.
    const std::string& caption() const { return caption_; }

    // The height the bar asks for to show `caption` whole across `width` pixels at the panes'
    // text step `step` (see Zoom.h); 0 for no caption. Costs a layout of the caption. GUI
    // thread only.
    static int heightAt(std::string_view caption, int width, int step);
    // The least it takes at that step: one line of a caption.
    static int leastHeightAt(int step);

private:
    void applyZoom() override;
    void show();

    std::string caption_;
    std::unique_ptr<toolkit::GuiThreadUpdate> update_;
};

} // namespace sourcepane
