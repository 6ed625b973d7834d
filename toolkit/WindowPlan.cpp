// The plan of two windows' frames on the screens at hand.
#include "WindowPlan.h"

#include <algorithm>

namespace toolkit {

namespace {

bool fitSideBySide(const QRect& screen, const WindowNeeds& main, const WindowNeeds& companion) {
    const int roomForMain = screen.width() - companion.minimum.width();
    return roomForMain >= std::max((screen.width() + 1) / 2, main.minimum.width());
}

} // namespace

WindowPlan planWindows(const std::vector<QRect>& screens, const WindowNeeds& main,
                       const WindowNeeds& companion) {
    if (screens.empty()) {
        return {};
    }
    const QRect& first = screens.front();
    if (screens.size() > 1) {
        const QSize companionSize = companion.natural.expandedTo(companion.minimum);
        return {screens[1], QRect(first.topLeft(), companionSize.boundedTo(first.size()))};
    }
    if (fitSideBySide(first, main, companion)) {
        const int largest = first.width() - companion.minimum.width();
        // The main window's share is the larger one by a clear margin, even for short lines.
        const int leastShare = std::min(first.width() * 3 / 5, largest);
        const int mainWidth = std::clamp(main.natural.width(), leastShare, largest);
        const QRect mainFrame(first.left(), first.top(), mainWidth, first.height());
        const QRect companionFrame(mainFrame.right() + 1, first.top(), first.width() - mainWidth,
                                   first.height());
        return {mainFrame, companionFrame};
    }
    const int companionHeight = std::min(companion.minimum.height(), first.height());
    // A screen too small even for both minimums: each stays wholly on it, and the companion,
    // at the bottom, covers as little of the main window as their minimums allow.
    const int mainHeight =
        std::min(first.height(), std::max(first.height() - companionHeight, main.minimum.height()));
    const QRect mainFrame(first.left(), first.top(), first.width(), mainHeight);
    const QRect companionFrame(first.left(), first.bottom() + 1 - companionHeight, first.width(),
                               companionHeight);
    return {mainFrame, companionFrame};
}

} // namespace toolkit
