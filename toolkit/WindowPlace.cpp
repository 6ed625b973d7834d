// Windows kept and put back, full screen on a chosen screen, and stacked one behind another.
#include "WindowPlace.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace toolkit {

namespace {

QWidget* windowOf(const Element& element) {
    QWidget* widget = element.widget();
    return widget != nullptr ? widget->window() : nullptr;
}

// The projector's screen: the first that is not the primary one, else the primary.
QScreen* projectorScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            return screen;
        }
    }
    return primary;
}

// Puts a window's saved place back once the window manager has let it out of full screen: a
// place given while it is still full screen would be undone by the manager's own putting back of
// the place the window had before it went full screen. A child of the window, so it goes with
// it; it looks for two seconds at most.
class PlaceRestorer : public QObject {
public:
    PlaceRestorer(QWidget* window, QByteArray saved)
        : QObject(window), window_(window), saved_(std::move(saved)) {
        connect(&timer_, &QTimer::timeout, this, &PlaceRestorer::look);
        timer_.start(lookInterval);
    }

private:
    static constexpr int lookInterval = 50;        // milliseconds between two looks
    static constexpr int looksBeforeStopping = 40; // two seconds in all

    void look() {
        if (window_ == nullptr || ++looks_ > looksBeforeStopping) {
            timer_.stop();
            deleteLater();
            return;
        }
        if (window_->isFullScreen()) {
            return;
        }
        // Out of full screen: the place is put back, and looked at once more, should the
        // manager move the window again as it takes it out.
        window_->restoreGeometry(saved_);
        if (++restored_ >= 2) {
            timer_.stop();
            deleteLater();
        }
    }

    QPointer<QWidget> window_;
    QByteArray saved_;
    QTimer timer_;
    int looks_ = 0;
    int restored_ = 0;
};

} // namespace

WindowPlace placeOf(const Element& element) {
    const QWidget* window = windowOf(element);
    if (window == nullptr) {
        return {};
    }
    return {window->saveGeometry(), window->isFullScreen()};
}

void restorePlace(Element& element, const WindowPlace& place) {
    QWidget* window = windowOf(element);
    if (window == nullptr || place.saved.isEmpty() || !window->isVisible()) {
        return;
    }
    if (place.fullScreen || !window->isFullScreen()) {
        window->restoreGeometry(place.saved);
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    new PlaceRestorer(window, place.saved);
}

bool hasSecondScreen() {
    return QGuiApplication::screens().size() > 1;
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
