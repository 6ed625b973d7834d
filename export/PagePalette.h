// The two fixed palettes of an exported page, light and dark.
//
// A page has no desktop palette to follow, so it carries two of its own and lets the browser
// choose by the reader's light or dark preference. Each names the colours a pane starts from;
// what the page draws with comes from them by the panes' own rule (paneColoursFrom), syntax
// colours included, so a page reads like the program and is held to the panes' contrast test
// (sourcepane::contrastShortfalls).
#pragma once

#include "sourcepane/syntax/PanePalette.h"

#include <QColor>

#include <string>
#include <string_view>

namespace pageexport {

struct PagePalette {
    std::string_view name; // "light" or "dark"
    // The page's own colours as written: base behind the code, the captions and the controls;
    // text for code, captions and headings; the highlight bar and the text on it; link is the
    // accent the syntax colours turn from, also the controls' outlines.
    sourcepane::PaletteColours given;
    // What the page draws with: paneColoursFrom(given). Both palettes keep every figure as
    // written, so these are the given colours themselves, with the syntax colours added.
    sourcepane::PaneColours colours;
    // The line numbers, the notes and the step position, on the base: a colour only the page has,
    // held to sourcepane::minimumTextContrast.
    QColor lineNumber;
};

// The light palette: dark text on white, a deep blue bar.
const PagePalette& lightPagePalette();
// The dark palette: light text on near-black, a light blue bar with dark text on it (a bar
// that keeps its figure against a dark base is too light for white text).
const PagePalette& darkPagePalette();

// The palette as CSS custom properties ("--base:#ffffff;--text:#1f2328;..."), the syntax colours
// as --keyword, --type, ... named by syntaxElementName.
std::string cssPropertiesOf(const PagePalette& palette);

} // namespace pageexport
