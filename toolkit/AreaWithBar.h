// A window's content in two parts: an area that takes the room, and a bar below it.
#pragma once

#include "Element.h"

#include <memory>

namespace toolkit {

// Stacks `area` above `bar`, the bar across the whole width and as high as it asks (its height
// for that width, for a wrapping label) up to barShare of the whole height, or up to its own
// minimum height where that is more, the area all the rest, even where that is less than the
// area's minimum: the bar is placed first. Meant to be
// the top-level element of a window: the views window is its panes' split with the caption bar
// below. Neither child is owned here: each element keeps its widget, and a destroyed
// AreaWithBar first takes out the children's widgets that are still in it. GUI thread only.
class AreaWithBar : public Element {
public:
    // The most of the height the bar takes; a bar that asks for more shows what fits in that.
    static constexpr double barShare = 1.0 / 3.0;

    AreaWithBar(Element& area, Element& bar);
    ~AreaWithBar() override;

    // The height a bar that asks for `wanted` pixels and takes at least `least` gets in a window
    // `height` pixels high, by the rule above.
    static int barHeightIn(int height, int wanted, int least);
};

} // namespace toolkit
