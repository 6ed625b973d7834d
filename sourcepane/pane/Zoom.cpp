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

// All GUI thread only.
int currentZoomStep = 0;
std::optional<int> currentFittedStep;

// Never destroyed, so a follower destroyed at the process's end, in whatever order, still finds
// it.
std::vector<ZoomFollower*>& followers() {
    static auto* const followers = new std::vector<ZoomFollower*>;
    return *followers;
}

double sizeOf(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

int desktopSize() {
    return static_cast<int>(std::lround(sizeOf(desktopFixedFont())));
}

void tellFollowers() {
    for (ZoomFollower* follower : followers()) {
        follower->applyZoom();
    }
}

} // namespace

void setZoomStep(int step) {
    // 0 always means the desktop's size, even for a desktop font outside the range.
    const int lowest = std::min(0, smallestZoomedPointSize - desktopSize());
    const int clamped = std::clamp(step, lowest, largestZoomStep());
    if (clamped == currentZoomStep) {
        return;
    }
    currentZoomStep = clamped;
    // The controller follows the zoom step, fitted or not; the panes only when not fitted.
    tellFollowers();
}

int largestZoomStep() {
    return std::max(0, largestZoomedPointSize - desktopSize());
}

void setFittedStep(std::optional<int> step) {
    if (step) {
        step = std::clamp(*step, 0, largestZoomStep());
    }
    if (step == currentFittedStep) {
        return;
    }
    const int before = paneTextStep();
    currentFittedStep = step;
    if (paneTextStep() != before) {
        tellFollowers();
    }
}

std::optional<int> fittedStep() {
    return currentFittedStep;
}

int paneTextStep() {
    return currentFittedStep.value_or(currentZoomStep);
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
    return fontAtStep(font, paneTextStep());
}

QFont fontAtStep(const QFont& font, int step) {
    return toolkit::steppedFont(font, step);
}

ZoomFollower::ZoomFollower() {
    followers().push_back(this);
}

ZoomFollower::~ZoomFollower() {
    std::vector<ZoomFollower*>& all = followers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

} // namespace sourcepane
