// Text made larger or smaller in one control, by whole points from the size it was made with.
#pragma once

#include "Element.h"

#include <QFont>

namespace toolkit {

// The smallest and largest point size a control's text is given.
inline constexpr int smallestTextPointSize = 6;
inline constexpr int largestTextPointSize = 72;

// `font` grown by `step` points, or shrunk for a negative step, kept between the sizes above; a
// font given in pixels grows by pixels. 0 gives `font` as it is.
QFont steppedFont(const QFont& font, int step);

// Gives the element's widget (and so its children that take its font) its first font grown by
// `step` points, or shrunk for a negative step, kept between the sizes above; 0 gives back the
// first font. A font given in pixels grows by pixels. Costs a relayout of the widget. GUI
// thread only.
void setTextSizeStep(Element& element, int step);

// How wide `columns` columns of text are in the element's font, in the desktop's pixels,
// counting each column as wide as a "0". 0 without a widget. GUI thread only.
int columnsWidth(const Element& element, int columns);

} // namespace toolkit
