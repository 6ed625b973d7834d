// The exported page's two palettes against the contrast figures, and as CSS.
#include "export/PagePalette.h"

#include "sourcepane/PanePalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pageexport::PagePalette;

TEST(PagePaletteTest, BothPalettesKeepEveryContrastFigure) {
    for (const PagePalette* palette :
         {&pageexport::lightPagePalette(), &pageexport::darkPagePalette()}) {
        EXPECT_EQ(pageexport::contrastShortfalls(*palette), std::vector<std::string>{})
            << palette->name;
    }
}

TEST(PagePaletteTest, AShortfallIsNamed) {
    PagePalette dim = pageexport::darkPagePalette();
    dim.highlight = dim.base.lighter(130);
    dim.syntax[0].colour = dim.base;
    const std::vector<std::string> shortfalls = pageexport::contrastShortfalls(dim);
    ASSERT_EQ(shortfalls.size(), 2U);
    EXPECT_EQ(shortfalls[0], "dark: keyword 1.00:1 on the base, below 4.50:1");
    EXPECT_TRUE(shortfalls[1].starts_with("dark: highlight bar ")) << shortfalls[1];
}

TEST(PagePaletteTest, LightAndDarkDiffer) {
    EXPECT_GT(sourcepane::contrastRatio(pageexport::lightPagePalette().base,
                                        pageexport::darkPagePalette().base),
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
