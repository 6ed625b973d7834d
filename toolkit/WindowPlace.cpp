// Windows kept and put back, full screen on a chosen screen, and stacked one behind another.
#include "WindowPlace.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace toolkit {

namespace {

QWidget* windowOf(const Element& element) {
    QWidget* widget = element.widget();
    return widget != nullptr ? widget->window() : nullptr;
}

// The projector's screen: the desktop's second, else its only one.
QScreen* projectorScreen() {
    const std::vector<QScreen*> screens = desktopScreens();
    if (screens.empty()) {
        return nullptr;
    }
    return screens.size() > 1 ? screens[1] : screens.front();
}

// Puts a window's place back once the window manager has let it out of full screen: a place
// given while it is still full screen would be undone by the manager's own putting back of the
// place the window had before it went full screen. A child of the window, so it goes with it;
// it looks for two seconds at most.
class PlaceRestorer : public QObject {
public:
    PlaceRestorer(QWidget* window, const WindowPlace& place)
        : QObject(window), window_(window), place_(place) {
        connect(&timer_, &QTimer::timeout, this, &PlaceRestorer::look);
        timer_.start(lookInterval);
    }

private:
    static constexpr int lookInterval = 50;        // milliseconds between two looks
    static constexpr int looksBeforeStopping = 40; // two seconds in all

    void look() {
        if (window_ == nullptr || ++looks_ > looksBeforeStopping) {
            stop();
            return;
        }
        if (window_->isFullScreen()) {
            return;
        }
        if (window_->geometry() != place_.geometry) {
            window_->setGeometry(place_.geometry);
            return; // and looked at again, should the manager move it once more
        }
        stop();
    }

    void stop() {
        timer_.stop();
        deleteLater();
    }

    QPointer<QWidget> window_;
    WindowPlace place_;
    QTimer timer_;
    int looks_ = 0;
};

} // namespace

WindowPlace placeOf(const Element& element) {
    const QWidget* window = windowOf(element);
    if (window == nullptr) {
        return {};
    }
    // A window full screen or maximised goes back to its normal place under that state.
    const bool normal = (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) == 0;
    return {normal ? window->geometry() : window->normalGeometry(), window->windowState()};
}

void restorePlace(Element& element, const WindowPlace& place) {
    QWidget* window = windowOf(element);
    if (window == nullptr || place.geometry.isEmpty() || !window->isVisible()) {
        return;
    }
    const Qt::WindowStates shaping = Qt::WindowFullScreen | Qt::WindowMaximized;
    if ((place.states & shaping) != 0) {
        window->setWindowState((window->windowState() & ~shaping) | (place.states & shaping));
        return;
    }
    if (!window->isFullScreen() && !window->isMaximized()) {
        window->setGeometry(place.geometry);
        return;
    }
    window->setWindowState(window->windowState() & ~shaping);
    new PlaceRestorer(window, place);
}

std::vector<QScreen*> desktopScreens() {
    std::vector<QScreen*> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return screens;
    }
    screens.push_back(primary);
    for (QScreen* screen : primary->virtualSiblings()) {
        if (screen != primary) {
            screens.push_back(screen);
        }
    }
    return screens;
}

bool hasSecondScreen() {
    return desktopScreens().size() > 1;
}

// The window is moved onto the screen first: a window manager makes a window full screen on the
// screen it stands on.
void showFullScreenOnProjector(Element& element) {
    QWidget* window = windowOf(element);
    QScreen* screen = projectorScreen();
    if (window == nullptr) {
        return;
    }
    if (screen != nullptr && window->screen() != screen) {
        if (window->isFullScreen()) {
            window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        }
        const QRect target = screen->availableGeometry();
        window->resize(window->size().boundedTo(target.size()));
        window->move(target.topLeft());
    }
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    window->raise();
    window->activateWindow();
}

void putBehind(Element& behind, Element& front) {
    QWidget* back = windowOf(behind);
    QWidget* ahead = windowOf(front);
    if (back != nullptr) {
        back->lower();
    }
    if (ahead != nullptr) {
        ahead->raise();
        ahead->activateWindow();
    }
}

void raiseWindow(Element& element) {
    if (QWidget* window = windowOf(element)) {
        window->raise();
    }
}

} // namespace toolkit
