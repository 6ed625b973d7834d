// The colours a pane draws with: the palette's, moved as far as keeps their contrast, and the
// syntax colours derived from them.
#include "PanePalette.h"

#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

namespace sourcepane {

namespace {

// How far each element's hue is turned from the palette's link colour, in degrees. With the
// usual blue link: keywords blue, functions violet, preprocessor lines magenta, strings red,
// numbers ochre, types green.
double hueOffsetOf(SyntaxElement element) {
    switch (element) {
    case SyntaxElement::Keyword:
        return 0;
    case SyntaxElement::Function:
        return 50;
    case SyntaxElement::Preprocessor:
        return 90;
    case SyntaxElement::String:
        return 130;
    case SyntaxElement::Number:
        return 175;
    case SyntaxElement::Type:
        return -100;
    case SyntaxElement::Comment:
        return 0;
    }
    return 0;
}

double linearChannel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

// The colour as it is drawn: whole 8-bit channels, opaque.
QColor drawn(const QColor& colour) {
    return QColor::fromRgb(colour.rgb() | 0xff000000U);
}

QColor blend(const QColor& from, const QColor& to, double towards) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [towards](double x, double y) { return x + (y - x) * towards; };
    return drawn(QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                                  static_cast<float>(mix(a.greenF(), b.greenF())),
                                  static_cast<float>(mix(a.blueF(), b.blueF()))));
}

// A colour another must keep its contrast against.
struct Requirement {
    QColor against;
    double minimum = 1;
};

bool keepsContrast(const QColor& colour, const QColor& against, double minimum) {
    return contrastRatio(colour, against) >= minimum;
}

bool keepsAll(const QColor& colour, std::initializer_list<Requirement> requirements) {
    return std::all_of(requirements.begin(), requirements.end(), [&](const Requirement& wanted) {
        return keepsContrast(colour, wanted.against, wanted.minimum);
    });
}

// `colour` made lighter or darker (blended towards white or black) by as little as keeps every
// requirement; unchanged when it keeps them already; nothing when no lightness keeps them all.
// Costs a few hundred contrast ratios at most.
std::optional<QColor> nearestKeeping(const QColor& colour,
                                     std::initializer_list<Requirement> requirements) {
    const QColor start = drawn(colour);
    constexpr int steps = 200;
    for (int step = 0; step <= steps; ++step) {
        const double towards = static_cast<double>(step) / steps;
        const QColor lighter = blend(start, Qt::white, towards);
        const QColor darker = blend(start, Qt::black, towards);
        const bool lighterKeeps = keepsAll(lighter, requirements);
        const bool darkerKeeps = keepsAll(darker, requirements);
        if (lighterKeeps && darkerKeeps) {
            const QColor& against = requirements.begin()->against;
            return contrastRatio(lighter, against) >= contrastRatio(darker, against) ? lighter
                                                                                     : darker;
        }
        if (lighterKeeps) {
            return lighter;
        }
        if (darkerKeeps) {
            return darker;
        }
    }
    return std::nullopt;
}

// Black or white, whichever contrasts more with `background`.
QColor strongestOn(const QColor& background) {
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

// The nearest colour that keeps `minimum` against `against`; where no lightness reaches it (an
// `against` near the middle asking much), whichever of black and white contrasts more.
QColor withContrast(const QColor& colour, const QColor& against, double minimum) {
    if (const std::optional<QColor> nearest = nearestKeeping(colour, {{against, minimum}})) {
        return *nearest;
    }
    return strongestOn(against);
}

// The bar and the text on it. The text keeps the palette's colour if some lightness of the bar
// suits both the base and that text (a light palette's white on blue, made a deeper blue);
// otherwise (a dark base wants a light bar, which light text cannot stand on) the bar keeps its
// figure against the base and the text, which has to cross to the other side anyway, goes all
// the way to black or white: on a bar that only just keeps its figure against a dark base, the
// nearest text that reaches 4.5:1 is a dark grey that a weak projector washes out.
void chooseHighlight(PaneColours& colours, const PaletteColours& given) {
    const QColor text = drawn(given.highlightedText);
    if (const std::optional<QColor> bar =
            nearestKeeping(given.highlight, {{colours.base, minimumHighlightBarContrast},
                                             {text, minimumTextOnHighlightContrast}})) {
        colours.highlight = *bar;
        colours.highlightedText = text;
        return;
    }
    colours.highlight = withContrast(given.highlight, colours.base, minimumHighlightBarContrast);
    colours.highlightedText = strongestOn(colours.highlight);
}

bool isGrey(const QColor& colour) {
    return colour.hslHueF() < 0 || colour.hslSaturationF() < 0.15F;
}

// The hue the palette offers as its accent: the link colour, else the highlight, else a blue.
double accentHueOf(const PaletteColours& given) {
    for (const QColor& colour : {given.link, given.highlight}) {
        if (!isGrey(colour)) {
            return colour.hslHueF() * 360.0;
        }
    }
    return 215.0;
}

double accentSaturationOf(const PaletteColours& given) {
    const double saturation = isGrey(given.link) ? 0.6 : given.link.hslSaturationF();
    return std::clamp(saturation, 0.45, 0.8);
}

// A colour of that hue as near the text's lightness as reads well, moved further from the
// base until it keeps the minimum contrast against it (or lightness runs out).
QColor readableColourOf(double hue, double saturation, const QColor& text, const QColor& base) {
    const bool lightOnDark = relativeLuminance(text) > relativeLuminance(base);
    double lightness = 0.5 + (text.toHsl().lightnessF() - 0.5) * 0.4;
    const double step = lightOnDark ? 0.02 : -0.02;
    QColor colour;
    for (;;) {
        colour = drawn(QColor::fromHslF(static_cast<float>(std::fmod(hue + 360.0, 360.0) / 360.0),
                                        static_cast<float>(saturation),
                                        static_cast<float>(std::clamp(lightness, 0.0, 1.0))));
        const bool lightnessRanOut = lightness <= 0.0 || lightness >= 1.0;
        if (keepsContrast(colour, base, minimumSyntaxContrast)) {
            return colour;
        }
        if (lightnessRanOut) {
            // A base near the middle, with the text on its weaker side: the other side reads.
            return withContrast(colour, base, minimumSyntaxContrast);
        }
        lightness += step;
    }
}

// Comments recede: Text blended towards Base, but no further than keeps them readable.
QColor commentColourOf(const QColor& text, const QColor& base) {
    for (double towards = 0.45; towards > 0.0; towards -= 0.05) {
        const QColor colour = blend(text, base, towards);
        if (keepsContrast(colour, base, minimumSyntaxContrast)) {
            return colour;
        }
    }
    return text;
}

// Text blended towards Base: to 3.5:1, plainly fainter than the text yet above the least dimmed
// text keeps; for text that itself keeps little more than its minimum, to 70% of its contrast.
QColor dimmedColourOf(const QColor& text, const QColor& base) {
    const double dimmedTextAim =
        std::max(minimumDimmedTextContrast, std::min(3.5, 0.7 * contrastRatio(text, base)));
    QColor dimmed = text;
    for (double towards = 0.02; towards < 1.0; towards += 0.02) {
        const QColor colour = blend(text, base, towards);
        if (!keepsContrast(colour, base, dimmedTextAim)) {
            break;
        }
        dimmed = colour;
    }
    return dimmed;
}

SyntaxStyles syntaxStylesOf(const PaletteColours& given, const QColor& text, const QColor& base) {
    const double accentHue = accentHueOf(given);
    const double saturation = accentSaturationOf(given);
    SyntaxStyles styles;
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        const auto element = static_cast<SyntaxElement>(index);
        SyntaxStyle& style = styles[index];
        if (element == SyntaxElement::Comment) {
            style.colour = commentColourOf(text, base);
            style.italic = true;
            continue;
        }
        style.colour = readableColourOf(accentHue + hueOffsetOf(element), saturation, text, base);
        style.bold = element == SyntaxElement::Keyword;
    }
    return styles;
}

std::string ratioText(double ratio) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f:1", ratio);
    return text;
}

// Adds a line to `shortfalls` when `colour` keeps less than `minimum` against `against`.
void checkContrast(std::vector<std::string>& shortfalls, std::string_view name,
                   std::string_view what, const QColor& colour, const QColor& against,
                   std::string_view againstName, double minimum) {
    const double ratio = contrastRatio(colour, against);
    if (ratio >= minimum) {
        return;
    }
    shortfalls.push_back(std::string(name) + ": " + std::string(what) + " " + ratioText(ratio) +
                         " on the " + std::string(againstName) + ", below " + ratioText(minimum));
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

PaneColours paneColoursFrom(const PaletteColours& given) {
    PaneColours colours;
    colours.base = drawn(given.base);
    colours.text = withContrast(given.text, colours.base, minimumTextContrast);
    chooseHighlight(colours, given);
    colours.dimmedText = dimmedColourOf(colours.text, colours.base);
    colours.syntax = syntaxStylesOf(given, colours.text, colours.base);
    return colours;
}

PaneColours paneColoursFor(const QPalette& palette) {
    return paneColoursFrom({palette.color(QPalette::Base), palette.color(QPalette::Text),
                            palette.color(QPalette::Highlight),
                            palette.color(QPalette::HighlightedText),
                            palette.color(QPalette::Link)});
}

const QColor& runColour(const PaneColours& colours, int element, LineLook look) {
    switch (look) {
    case LineLook::Highlighted:
        return colours.highlightedText;
    case LineLook::Dimmed:
        return colours.dimmedText;
    case LineLook::Plain:
        break;
    }
    return element < 0 ? colours.text : colours.syntax[static_cast<std::size_t>(element)].colour;
}

std::vector<std::string> contrastShortfalls(const PaneColours& colours, std::string_view name) {
    std::vector<std::string> shortfalls;
    checkContrast(shortfalls, name, "text", colours.text, colours.base, "base",
                  minimumTextContrast);
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        checkContrast(shortfalls, name, syntaxElementName(static_cast<SyntaxElement>(index)),
                      colours.syntax[index].colour, colours.base, "base", minimumSyntaxContrast);
    }
    checkContrast(shortfalls, name, "highlight bar", colours.highlight, colours.base, "base",
                  minimumHighlightBarContrast);
    checkContrast(shortfalls, name, "highlighted text", colours.highlightedText, colours.highlight,
                  "highlight bar", minimumTextOnHighlightContrast);
    checkContrast(shortfalls, name, "dimmed text", colours.dimmedText, colours.base, "base",
                  minimumDimmedTextContrast);
    return shortfalls;
}

} // namespace sourcepane
