// The colours a pane draws with, derived from the desktop's palette so light and dark both read.
#pragma once

#include "Highlighter.h"

#include <QColor>

#include <array>

class QPalette;

namespace sourcepane {

// How an element is drawn. Colours come from the palette: each element takes a hue turned from
// the palette's Link colour and a lightness that keeps a contrast of at least
// minimumSyntaxContrast against Base, so light and dark palettes both read well; comments are a
// blend of Text towards Base. Keywords are bold, comments italic.
struct SyntaxStyle {
    QColor colour;
    bool bold = false;
    bool italic = false;
};
using SyntaxStyles = std::array<SyntaxStyle, syntaxElementCount>;

// The contrast ratio (as for text on a background: 1 to 21) every syntax colour keeps against
// the palette's Base colour, where the hue allows it.
inline constexpr double minimumSyntaxContrast = 4.5;

// The styles of every element for that palette, indexed by SyntaxElement. Cheap; the widget
// computes them again when its palette changes.
SyntaxStyles syntaxStylesFor(const QPalette& palette);
// The contrast ratio between two colours: 1 (the same luminance) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

} // namespace sourcepane
