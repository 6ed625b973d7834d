// The exported page's two palettes under the panes' contrast test, and as CSS.
#include "export/PagePalette.h"

#include "sourcepane/syntax/PanePalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pageexport::PagePalette;
using sourcepane::contrastRatio;
using sourcepane::contrastShortfalls;

const std::vector<const PagePalette*>& bothPalettes() {
    static const std::vector<const PagePalette*> palettes = {&pageexport::lightPagePalette(),
                                                             &pageexport::darkPagePalette()};
    return palettes;
}

std::string hex(const QColor& colour) {
    return colour.name(QColor::HexRgb).toStdString();
}

// The figures the page draws with, for the failure message.
std::string figuresOf(const PagePalette& palette) {
    const sourcepane::PaneColours& colours = palette.colours;
    return std::string(palette.name) + ": text " +
           std::to_string(contrastRatio(colours.text, colours.base)) + ", bar " +
           std::to_string(contrastRatio(colours.highlight, colours.base)) + ", on the bar " +
           std::to_string(contrastRatio(colours.highlightedText, colours.highlight)) + ", dimmed " +
           std::to_string(contrastRatio(colours.dimmedText, colours.base)) + ", line numbers " +
           std::to_string(contrastRatio(palette.lineNumber, colours.base));
}

TEST(PagePaletteTest, BothPalettesPassThePanesContrastTest) {
    for (const PagePalette* palette : bothPalettes()) {
        EXPECT_EQ(contrastShortfalls(palette->colours, palette->name), std::vector<std::string>{})
            << figuresOf(*palette);
        // The line numbers are the page's alone; they read as text does.
        EXPECT_GE(contrastRatio(palette->lineNumber, palette->colours.base),
                  sourcepane::minimumTextContrast)
            << figuresOf(*palette);
    }
}

// The colours written for the page keep the figures themselves: the page draws exactly them,
// not lighter or darker stand-ins the contrast rule had to find.
TEST(PagePaletteTest, ThePageDrawsItsColoursAsWritten) {
    for (const PagePalette* palette : bothPalettes()) {
        const sourcepane::PaletteColours& given = palette->given;
        const sourcepane::PaneColours& drawn = palette->colours;
        EXPECT_EQ(hex(drawn.base), hex(given.base)) << palette->name;
        EXPECT_EQ(hex(drawn.text), hex(given.text)) << palette->name;
        EXPECT_EQ(hex(drawn.highlight), hex(given.highlight)) << palette->name;
        EXPECT_EQ(hex(drawn.highlightedText), hex(given.highlightedText)) << palette->name;
    }
}

// The one test speaks up on the page's colours: a bar and a keyword lost in a dark base.
TEST(PagePaletteTest, AShortfallIsNamed) {
    sourcepane::PaneColours dim = pageexport::darkPagePalette().colours;
    dim.highlight = dim.base.lighter(130);
    dim.highlightedText = Qt::white; // which reads on that bar: only the bar falls short
    dim.syntax[0].colour = dim.base;
    const std::vector<std::string> shortfalls = contrastShortfalls(dim, "dark");
    ASSERT_EQ(shortfalls.size(), 2U);
    EXPECT_EQ(shortfalls[0], "dark: keyword 1.00:1 on the base, below 4.50:1");
    EXPECT_TRUE(shortfalls[1].starts_with("dark: highlight bar ")) << shortfalls[1];
}

TEST(PagePaletteTest, LightAndDarkDiffer) {
    EXPECT_GT(contrastRatio(pageexport::lightPagePalette().colours.base,
                            pageexport::darkPagePalette().colours.base),
              10.0);
}

TEST(PagePaletteTest, CssNamesEveryColour) {
    const std::string css = pageexport::cssPropertiesOf(pageexport::lightPagePalette());
    for (const char* property :
         {"--base:#ffffff;", "--text:", "--line-number:", "--accent:", "--highlight:",
          "--highlighted-text:#ffffff;", "--keyword:", "--type:", "--function:", "--string:",
          "--number:", "--comment:", "--preproc:"}) {
        EXPECT_NE(css.find(property), std::string::npos) << property;
    }
}

} // namespace
