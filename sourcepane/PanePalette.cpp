// The colours a pane draws its syntax in, derived from the desktop's palette.
#include "PanePalette.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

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

QColor blend(const QColor& from, const QColor& to, double towards) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [towards](double x, double y) { return x + (y - x) * towards; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

bool isGrey(const QColor& colour) {
    return colour.hslHueF() < 0 || colour.hslSaturationF() < 0.15F;
}

// The hue the palette offers as its accent: the link colour, else the highlight, else a blue.
double accentHueOf(const QPalette& palette) {
    for (const QPalette::ColorRole role : {QPalette::Link, QPalette::Highlight}) {
        const QColor colour = palette.color(role);
        if (!isGrey(colour)) {
            return colour.hslHueF() * 360.0;
        }
    }
    return 215.0;
}

double accentSaturationOf(const QPalette& palette) {
    const QColor link = palette.color(QPalette::Link);
    const double saturation = isGrey(link) ? 0.6 : link.hslSaturationF();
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
        colour = QColor::fromHslF(static_cast<float>(std::fmod(hue + 360.0, 360.0) / 360.0),
                                  static_cast<float>(saturation),
                                  static_cast<float>(std::clamp(lightness, 0.0, 1.0)));
        const bool lightnessRanOut = lightness <= 0.0 || lightness >= 1.0;
        if (contrastRatio(colour, base) >= minimumSyntaxContrast || lightnessRanOut) {
            return colour;
        }
        lightness += step;
    }
}

// Comments recede: Text blended towards Base, but no further than keeps them readable.
QColor commentColourOf(const QColor& text, const QColor& base) {
    for (double towards = 0.45; towards > 0.0; towards -= 0.05) {
        const QColor colour = blend(text, base, towards);
        if (contrastRatio(colour, base) >= minimumSyntaxContrast) {
            return colour;
        }
    }
    return text;
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

SyntaxStyles syntaxStylesFor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const double accentHue = accentHueOf(palette);
    const double saturation = accentSaturationOf(palette);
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

} // namespace sourcepane
