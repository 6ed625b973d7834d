// The zoom step, the fonts it gives, and the followers told of each change.
#include "Zoom.h"

#include "toolkit/TextSize.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sourcepane {

namespace {

// Both GUI thread only.
int currentZoomStep = 0;

// Never destroyed, so a follower destroyed at the process's end, in whatever order, still finds
// it.
std::vector<ZoomFollower*>& followers() {
    static auto* const followers = new std::vector<ZoomFollower*>;
    return *followers;
}

double sizeOf(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

} // namespace

void setZoomStep(int step) {
    const auto desktopSize = static_cast<int>(std::lround(sizeOf(desktopFixedFont())));
    // 0 always means the desktop's size, even for a desktop font outside the range.
    const int lowest = std::min(0, smallestZoomedPointSize - desktopSize);
    const int highest = std::max(0, largestZoomedPointSize - desktopSize);
    const int clamped = std::clamp(step, lowest, highest);
    if (clamped == currentZoomStep) {
        return;
    }
    currentZoomStep = clamped;
    for (ZoomFollower* follower : followers()) {
        follower->applyZoom();
    }
}

int zoomStep() {
    return currentZoomStep;
}

void zoomIn() {
    setZoomStep(zoomStep() + 1);
}

void zoomOut() {
    setZoomStep(zoomStep() - 1);
}

void resetZoom() {
    setZoomStep(0);
}

QFont desktopFixedFont() {
    return fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont fixedPitchFont(QFont font) {
    const auto isFixedPitch = [](const QFont& candidate) {
        return QFontInfo(candidate).fixedPitch();
    };
    if (isFixedPitch(font)) {
        return font;
    }
    // Fontconfig's alias for the system's monospace family; the style hint asks the same of
    // other font back ends.
    font.setFamilies(QStringList{QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    if (isFixedPitch(font)) {
        return font;
    }
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            font.setFamilies(QStringList{family});
            return font;
        }
    }
    return font;
}

QFont zoomedFont(const QFont& font) {
    return toolkit::steppedFont(font, zoomStep());
}

ZoomFollower::ZoomFollower() {
    followers().push_back(this);
}

ZoomFollower::~ZoomFollower() {
    std::vector<ZoomFollower*>& all = followers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

} // namespace sourcepane
