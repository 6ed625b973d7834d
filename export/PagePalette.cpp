// The exported page's light and dark palettes, and the colours they draw with.
#include "PagePalette.h"

namespace pageexport {

namespace {

// Keeps `given` beside the pane colours worked out from it, because cssPropertiesOf reads both:
// the accent from given.link, the other pane colours from the derived set. `lineNumber` is stored
// as passed and does not go through paneColoursFrom.
PagePalette makePalette(std::string_view name, const sourcepane::PaletteColours& given,
                        QColor lineNumber) {
    // The values are matched to PagePalette's members by position, so their order here must follow
    // the struct's. The name is a view, not a copy: callers pass string literals, which outlive
    // the static palettes.
    return {name, given, sourcepane::paneColoursFrom(given), lineNumber};
}

// HexRgb gives "#rrggbb" and drops any alpha, so QColor(0x1f, 0x23, 0x28) becomes "#1f2328".
std::string cssColour(const QColor& colour) {
    return colour.name(QColor::HexRgb).toStdString();
}

} // namespace

// The one place the page's colours are written. Each of them keeps the panes' contrast figures
// as it stands (tests/export/PagePaletteTest.cpp holds it to that), so paneColoursFrom moves
// none of them.
const PagePalette& lightPagePalette() {
    // Built once, at the first call, so the returned reference stays good for later callers.
    static const PagePalette palette = makePalette("light",
                                                   {.base = QColor(0xff, 0xff, 0xff),
                                                    .text = QColor(0x1f, 0x23, 0x28),
                                                    .highlight = QColor(0x0b, 0x57, 0xd0),
                                                    .highlightedText = QColor(0xff, 0xff, 0xff),
                                                    .link = QColor(0x09, 0x69, 0xda)},
                                                   QColor(0x59, 0x63, 0x6e));
    return palette;
}

const PagePalette& darkPagePalette() {
    // highlightedText repeats the figures of base; changing one does not change the other.
    static const PagePalette palette = makePalette("dark",
                                                   {.base = QColor(0x0d, 0x11, 0x17),
                                                    .text = QColor(0xe6, 0xed, 0xf3),
                                                    .highlight = QColor(0x4d, 0x8f, 0xf0),
                                                    .highlightedText = QColor(0x0d, 0x11, 0x17),
                                                    .link = QColor(0x44, 0x93, 0xf8)},
                                                   QColor(0x91, 0x98, 0xa1));
    return palette;
}

std::string cssPropertiesOf(const PagePalette& palette) {
    const sourcepane::PaneColours& colours = palette.colours;
    std::string css = "--base:" + cssColour(colours.base) + ";--text:" + cssColour(colours.text) +
                      ";--line-number:" + cssColour(palette.lineNumber) +
                      ";--accent:" + cssColour(palette.given.link) +
                      ";--highlight:" + cssColour(colours.highlight) +
                      ";--highlighted-text:" + cssColour(colours.highlightedText) + ";";
    // Relies on the SyntaxElement values running from 0 without gaps and on colours.syntax being
    // indexed in that same order.
    for (std::size_t index = 0; index < sourcepane::syntaxElementCount; ++index) {
        const auto element = static_cast<sourcepane::SyntaxElement>(index);
        css += "--" + std::string(sourcepane::syntaxElementName(element)) + ":" +
               cssColour(colours.syntax[index].colour) + ";";
    }
    // Bare declarations, each closed by a semicolon, with no selector or braces: the caller puts
    // them inside a rule.
    return css;
}

} // namespace pageexport
