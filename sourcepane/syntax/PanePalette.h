// The colours a pane draws with, derived from the desktop's palette so light and dark both read,
// and the contrast they keep.
#pragma once

#include "Highlighter.h"

#include <QColor>

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QPalette;

namespace sourcepane {

// The contrast every pane keeps (WCAG 2 ratios, 1 to 21), whatever the palette gives: plain text
// and every syntax colour against the base; the highlight bar against the base, held to the
// text's figure although it is a shape, since a projector washes out what a monitor shows
// plainly; text on the bar; and the dimmed text of the lines outside the region, which reads
// fainter than the rest but still reads.
inline constexpr double minimumTextContrast = 4.5;
inline constexpr double minimumHighlightBarContrast = 4.5;
inline constexpr double minimumTextOnHighlightContrast = 4.5;
inline constexpr double minimumDimmedTextContrast = 3.0;
// The syntax colours keep the text's figure.
inline constexpr double minimumSyntaxContrast = minimumTextContrast;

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

// The palette's own colours a pane starts from, as the desktop (or a page) gives them.
struct PaletteColours {
    QColor base;            // behind the text
    QColor text;            // plain text
    QColor highlight;       // the bar behind the region's lines
    QColor highlightedText; // text on that bar
    QColor link;            // the accent the syntax hues turn from; a grey one is passed over
};

// The colours a pane draws with: the palette's, each moved in lightness as little as keeps the
// figures above (a palette that keeps them comes through unchanged; text on the bar that cannot
// keep its side of it goes to black or white), and the syntax colours derived from them. Every
// colour is a whole 8-bit RGB value, so what is measured is what is drawn.
struct PaneColours {
    QColor base;
    QColor text;
    QColor highlight;
    QColor highlightedText; // highlighted lines drop their syntax colours for this one
    QColor dimmedText;      // every run of a dimmed line, whatever its syntax
    SyntaxStyles syntax;    // indexed by SyntaxElement
};

// How a line is drawn.
enum class LineLook {
    Plain,       // syntax colours on the base
    Highlighted, // highlightedText on the bar
    Dimmed       // dimmedText on the base
};

// The colours for that palette. Cheap (well under a millisecond); the widget computes them again
// when its palette changes.
PaneColours paneColoursFrom(const PaletteColours& given);
// The same, from the desktop palette's Base, Text, Highlight, HighlightedText and Link (the
// active group).
PaneColours paneColoursFor(const QPalette& palette);

// The colour of a run of `element` (an index into `colours.syntax`, or -1 for plain text) on a
// line drawn as `look`.
const QColor& runColour(const PaneColours& colours, int element, LineLook look);

// The contrast test every set of pane colours passes, for a pane or anything else that shows its
// lines (the exported page's fixed palettes too): one line for each figure above that `colours`
// falls short of ("dark: comment 4.10:1 on the base, below 4.50:1", `name` first), empty when it
// keeps them all.
std::vector<std::string> contrastShortfalls(const PaneColours& colours, std::string_view name);

// The contrast ratio between two colours: 1 (the same luminance) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

} // namespace sourcepane
