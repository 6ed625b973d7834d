// The two fixed palettes of an exported page, light and dark, and the contrast they keep.
//
// A page has no desktop palette to follow, so it carries two of its own and lets the browser
// choose by the reader's light or dark preference. Each gives the colours a pane draws with; the
// syntax colours and styles are derived from them by the panes' own rule (syntaxStylesFor), so a
// page reads like the program.
#pragma once

#include "sourcepane/PanePalette.h"

#include <QColor>

#include <string>
#include <string_view>
#include <vector>

namespace pageexport {

// The contrast figures every palette keeps (WCAG 2 ratios, 1 to 21): text, line numbers and every
// syntax colour against the base; the highlight bar against the base; text on the bar.
inline constexpr double minimumTextContrast = 4.5;
inline constexpr double minimumHighlightBarContrast = 3.0;
inline constexpr double minimumTextOnHighlightContrast = 4.5;

struct PagePalette {
    std::string_view name;  // "light" or "dark"
    QColor base;            // behind the code, the captions and the controls
    QColor text;            // plain code, captions, headings
    QColor lineNumber;      // the line numbers, the notes and the step position
    QColor accent;          // the hue the syntax colours turn from, and the controls' outlines
    QColor highlight;       // the bar behind the lines of the region shown
    QColor highlightedText; // the text on that bar: highlighted lines drop their syntax colours
    sourcepane::SyntaxStyles syntax; // indexed by SyntaxElement
};

// The light palette: dark text on white, a deep blue bar.
const PagePalette& lightPagePalette();
// The dark palette: light text on near-black, a mid blue bar.
const PagePalette& darkPagePalette();

// What of `palette` falls short of the figures above, one line each ("dark: comment 4.1:1 on the
// base, below 4.5:1"); empty when it keeps them all.
std::vector<std::string> contrastShortfalls(const PagePalette& palette);

// The palette as CSS custom properties ("--base:#ffffff;--text:#1f2328;..."), the syntax colours
// as --keyword, --type, ... named by syntaxElementName.
std::string cssPropertiesOf(const PagePalette& palette);

} // namespace pageexport
