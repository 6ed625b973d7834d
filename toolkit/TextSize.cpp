// A control's text size, stepped from the font it had before the first step.
#include "TextSize.h"

#include <QFont>
#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace toolkit {

namespace {

// Where a widget keeps the font it had before its first step.
constexpr const char* firstFontProperty = "toolkit-first-font";

// The first call stores the font in a property of the widget; later calls return that stored font,
// whatever size the widget has by then.
QFont firstFontOf(QWidget& widget) {
    const QVariant kept = widget.property(firstFontProperty);
    if (kept.isValid()) {
        return kept.value<QFont>();
    }
    widget.setProperty(firstFontProperty, widget.font());
    return widget.font();
}

} // namespace

QFont steppedFont(const QFont& font, int step) {
    QFont stepped = font;
    // Returns before the clamp, so a first font outside the 6 to 72 range comes back unchanged.
    if (step == 0) {
        return stepped;
    }
    const auto smallest = static_cast<double>(smallestTextPointSize);
    const auto largest = static_cast<double>(largestTextPointSize);
    // Qt reports a point size of -1 for a font set in pixels. At 10 points, step 3 gives 13, and
    // step -7 gives 3, raised to 6.
    if (stepped.pointSizeF() > 0) {
        stepped.setPointSizeF(std::clamp(stepped.pointSizeF() + step, smallest, largest));
    } else if (stepped.pixelSize() > 0) {
        stepped.setPixelSize(
            static_cast<int>(std::clamp(stepped.pixelSize() + step * 1.0, smallest, largest)));
    }
    return stepped;
}

void setTextSizeStep(Element& element, int step) {
    QWidget* widget = element.widget();
    if (widget == nullptr) {
        return;
    }
    // Steps don't add up: from 10 points, step 1 then step 2 ends at 12, not 13.
    widget->setFont(steppedFont(firstFontOf(*widget), step));
}

int columnsWidth(const Element& element, int columns) {
    const QWidget* widget = element.widget();
    if (widget == nullptr) {
        return 0;
    }
    // Measures the current font, so a width taken before a step is out of date after it.
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * columns;
}

} // namespace toolkit
