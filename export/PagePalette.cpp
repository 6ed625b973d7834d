// The exported page's light and dark palettes, their syntax colours and their contrast check.
#include "PagePalette.h"

#include "sourcepane/Highlighter.h"

#include <QPalette>

#include <cstdio>

namespace pageexport {

namespace {

PagePalette makePalette(std::string_view name, QColor base, QColor text, QColor lineNumber,
                        QColor accent, QColor highlight, QColor highlightedText) {
    QPalette desktopLike;
    desktopLike.setColor(QPalette::Base, base);
    desktopLike.setColor(QPalette::Text, text);
    desktopLike.setColor(QPalette::Link, accent);
    desktopLike.setColor(QPalette::Highlight, highlight);
    return {name,
            base,
            text,
            lineNumber,
            accent,
            highlight,
            highlightedText,
            sourcepane::syntaxStylesFor(desktopLike)};
}

std::string ratioText(double ratio) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f:1", ratio);
    return text;
}

void checkContrast(std::vector<std::string>& shortfalls, const PagePalette& palette,
                   std::string_view what, const QColor& colour, const QColor& against,
                   std::string_view againstName, double minimum) {
    const double ratio = sourcepane::contrastRatio(colour, against);
    if (ratio >= minimum) {
        return;
    }
    shortfalls.push_back(std::string(palette.name) + ": " + std::string(what) + " " +
                         ratioText(ratio) + " on the " + std::string(againstName) + ", below " +
                         ratioText(minimum));
}

std::string cssColour(const QColor& colour) {
    return colour.name(QColor::HexRgb).toStdString();
}

} // namespace

const PagePalette& lightPagePalette() {
    static const PagePalette palette = makePalette(
        "light", QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x23, 0x28), QColor(0x59, 0x63, 0x6e),
        QColor(0x09, 0x69, 0xda), QColor(0x0b, 0x57, 0xd0), QColor(0xff, 0xff, 0xff));
    return palette;
}

const PagePalette& darkPagePalette() {
    static const PagePalette palette = makePalette(
        "dark", QColor(0x0d, 0x11, 0x17), QColor(0xe6, 0xed, 0xf3), QColor(0x91, 0x98, 0xa1),
        QColor(0x44, 0x93, 0xf8), QColor(0x2a, 0x62, 0xc9), QColor(0xff, 0xff, 0xff));
    return palette;
}

std::vector<std::string> contrastShortfalls(const PagePalette& palette) {
    std::vector<std::string> shortfalls;
    checkContrast(shortfalls, palette, "text", palette.text, palette.base, "base",
                  minimumTextContrast);
    checkContrast(shortfalls, palette, "line numbers", palette.lineNumber, palette.base, "base",
                  minimumTextContrast);
    for (std::size_t index = 0; index < sourcepane::syntaxElementCount; ++index) {
        const auto element = static_cast<sourcepane::SyntaxElement>(index);
        checkContrast(shortfalls, palette, sourcepane::syntaxElementName(element),
                      palette.syntax[index].colour, palette.base, "base", minimumTextContrast);
    }
    checkContrast(shortfalls, palette, "highlight bar", palette.highlight, palette.base, "base",
                  minimumHighlightBarContrast);
    checkContrast(shortfalls, palette, "highlighted text", palette.highlightedText,
                  palette.highlight, "highlight bar", minimumTextOnHighlightContrast);
    return shortfalls;
}

std::string cssPropertiesOf(const PagePalette& palette) {
    std::string css = "--base:" + cssColour(palette.base) + ";--text:" + cssColour(palette.text) +
                      ";--line-number:" + cssColour(palette.lineNumber) +
                      ";--accent:" + cssColour(palette.accent) +
                      ";--highlight:" + cssColour(palette.highlight) +
                      ";--highlighted-text:" + cssColour(palette.highlightedText) + ";";
    for (std::size_t index = 0; index < sourcepane::syntaxElementCount; ++index) {
        const auto element = static_cast<sourcepane::SyntaxElement>(index);
        css += "--" + std::string(sourcepane::syntaxElementName(element)) + ":" +
               cssColour(palette.syntax[index].colour) + ";";
    }
    return css;
}

} // namespace pageexport
