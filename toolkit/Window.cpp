// Top-level windows: showing, deleting through the program or the window manager, waiting.
#include "Window.h"

#include "ActionGuard.h"
#include "StringConversion.h"
#include "WindowPlace.h"
#include "WindowPlan.h"

#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

// Marks one window deleted, whether the program or the window manager does it, and tells those
// waiting. A child of the window's widget, so it lives exactly as long as the window can.
class WindowState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* name = "toolkit-window-state";

    explicit WindowState(QWidget* window) : QObject(window) {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
    }

    bool isDeleted() const { return deleted_; }

    // Whether installWindow has sized and placed the window; it does so once, so a window the
    // user has moved stays where it is when it is installed again.
    bool isPlaced() const { return placed_; }
    void markPlaced() { placed_ = true; }

    // The frame placeTogether planned for the window, if it did.
    const std::optional<QRect>& plannedFrame() const { return plannedFrame_; }
    void planFrame(const QRect& frame) { plannedFrame_ = frame; }

    void setCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }

    void markDeleted() {
        if (deleted_) {
            return;
        }
        deleted_ = true;
        emit deleted();
    }

signals:
    void deleted();

protected:
    // A close from the window manager (or QWidget::close) deletes the window: it lets Qt hide
    // it as usual and marks it, which releases whoever awaits it.
    // With a close action, the close is refused and the action runs instead, queued: the close
    // may arrive in the middle of whatever the event loop is doing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show) {
            showFocusRings(*static_cast<QWidget*>(watched));
            return false;
        }
        if (watched != parent() || event->type() != QEvent::Close) {
            return false;
        }
        if (!closeAction_) {
            markDeleted();
            return false;
        }
        event->ignore();
        queueGuarded(this, "closing the window", closeAction_);
        return true;
    }

private:
    // A focused control shows its focus ring in the style's own look however the focus came
    // there (a click, the program): the styles draw it only once Tab has been pressed, and a
    // focused button takes Space, which must never come as a surprise. Showing a window forgets
    // the Tab, so this is done on every show, when Qt has forgotten it already.
    static void showFocusRings(QWidget& window) { window.setAttribute(Qt::WA_KeyboardFocusChange); }

    bool deleted_ = false;
    bool placed_ = false;
    std::optional<QRect> plannedFrame_;
    std::function<void()> closeAction_;
};

WindowState* stateOf(const QWidget* window) {
    return window->findChild<WindowState*>(QLatin1String(WindowState::name),
                                           Qt::FindDirectChildrenOnly);
}

WindowState& ensureState(QWidget* window) {
    if (WindowState* state = stateOf(window)) {
        return *state;
    }
    return *new WindowState(window);
}

// --- Placement -------------------------------------------------------------------------------
// Without a window manager (a bare X server, say) every new window would open at the top left,
// on top of the one before. So installWindow gives each window its natural size and a place
// beside the windows shown before it, as long as the screen has room; a window manager may
// still place it as it likes.

// The windows installWindow has shown, oldest first.
std::vector<QPointer<QWidget>>& installedWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// The frames of the installed windows still shown, other than `window`.
std::vector<QRect> framesShownBesides(const QWidget* window) {
    auto& windows = installedWindows();
    std::erase_if(windows, [](const QPointer<QWidget>& shown) { return shown.isNull(); });
    std::vector<QRect> frames;
    for (const QPointer<QWidget>& shown : windows) {
        if (shown != window && shown->isVisible()) {
            frames.push_back(shown->frameGeometry());
        }
    }
    return frames;
}

// The part of the window's screen that windows may use (without panels and docks).
QRect availableGeometryOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The size a window opens at: the one its program gave it, or else the natural size its
// contents ask for (for the split, the panes' size hints added up), never more than the screen
// can hold. Qt's own default would cut a natural size to two thirds of the screen.
QSize openingSize(const QWidget* window, const QRect& available) {
    const QSize wanted =
        window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    if (!wanted.isValid()) {
        return window->size();
    }
    return available.isValid() ? wanted.boundedTo(available.size()) : wanted;
}

// `frame` moved, as little as it takes, to lie inside `available` (its top left corner inside,
// should it be larger).
QRect keptInside(QRect frame, const QRect& available) {
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    return frame;
}

long long overlappedArea(const QRect& frame, const std::vector<QRect>& others) {
    long long area = 0;
    for (const QRect& other : others) {
        const QRect common = frame.intersected(other);
        area += static_cast<long long>(common.width()) * common.height();
    }
    return area;
}

// The top left corner for a window of `size`: the first of these places that covers no window
// shown before: the top left of the screen, then right of each earlier window, then below it.
// When none is free, the one that covers the least.
QPoint placeFor(const QSize& size, const QRect& available, const std::vector<QRect>& taken) {
    std::vector<QPoint> candidates{available.topLeft()};
    for (const QRect& frame : taken) {
        candidates.emplace_back(frame.right() + 1, frame.top());
    }
    for (const QRect& frame : taken) {
        candidates.emplace_back(frame.left(), frame.bottom() + 1);
    }
    QPoint best = available.topLeft();
    long long leastCovered = -1;
    for (const QPoint& corner : candidates) {
        const QRect frame = keptInside(QRect(corner, size), available);
        const long long covered = overlappedArea(frame, taken);
        if (leastCovered < 0 || covered < leastCovered) {
            best = frame.topLeft();
            leastCovered = covered;
        }
        if (covered == 0) {
            break;
        }
    }
    return best;
}

// Sizes and places a window about to be shown for the first time.
void sizeAndPlace(QWidget* window) {
    // Sizes are asked after the style and the desktop's theme have given the widgets their fonts,
    // as they will when shown; a theme's larger font would otherwise widen the window later, over
    // the window placed beside it.
    window->ensurePolished();
    const QRect available = availableGeometryOf(window);
    window->resize(openingSize(window, available));
    if (!available.isValid()) {
        return;
    }
    // A window never shown has no frame yet: its frame is its own size. The windows already shown
    // are measured with their frames, as far as the window manager has told them.
    window->move(placeFor(window->size(), available, framesShownBesides(window)));
}

// --- Placing two windows together ------------------------------------------------------------

// How much wider and taller than the window its frame is, with the frame's `margins`.
QSize frameExtentOf(const QMargins& margins) {
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

// Gives the window the client size that makes its frame `frame`, with the frame's margins as far
// as they are known, and puts the frame's top left corner there (a top-level window's position
// is its frame's).
void putFrameAt(QWidget* window, const QRect& frame, const QMargins& margins) {
    const QSize frameExtra = frameExtentOf(margins);
    window->resize((frame.size() - frameExtra).expandedTo(QSize(1, 1)));
    window->move(frame.topLeft());
}

// The margins the window manager's frame adds around the window; none until it has told them
// (and none without a window manager).
QMargins frameMarginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// The available areas of the screens a window of the program may open on (desktopScreens), the
// primary one first; a plan for another X screen would give a window its size and put it here.
std::vector<QRect> availableAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : desktopScreens()) {
        areas.push_back(screen->availableGeometry());
    }
    return areas;
}

// The plan of two windows, made again once the window manager has framed them: their frames
// must fit, not only their contents. A child of the main window, so it goes with it; it stops
// looking after ten seconds (a window manager on a busy machine may take seconds to frame them),
// once both stand framed in their places, or once a window is full screen, deleted or gone.
class PlacementTogether : public QObject {
public:
    PlacementTogether(QWidget* main, QWidget* companion, int mainExtraWidth)
        : QObject(main), main_(main), companion_(companion), mainExtraWidth_(mainExtraWidth) {
        plan();
        connect(&timer_, &QTimer::timeout, this, &PlacementTogether::followFrames);
        timer_.start(lookInterval);
    }

private:
    static constexpr int lookInterval = 50;         // milliseconds between two looks
    static constexpr int looksBeforeStopping = 200; // ten seconds in all

    WindowNeeds needsOf(const QWidget* window, int extraWidth) const {
        const QSize frameExtra = frameExtentOf(margins_);
        QSize natural = window->sizeHint() + frameExtra;
        natural.rwidth() += extraWidth;
        return {natural, window->minimumSizeHint() + frameExtra};
    }

    void plan() {
        const std::vector<QRect> screens = availableAreas();
        if (screens.empty()) {
            return;
        }
        main_->ensurePolished();
        companion_->ensurePolished();
        plan_ = planWindows(screens, needsOf(main_, mainExtraWidth_), needsOf(companion_, 0));
        ensureState(main_).planFrame(plan_.main);
        ensureState(companion_).planFrame(plan_.companion);
    }

    static bool isLookedAfter(const QWidget* window) {
        if (window == nullptr || !window->isVisible() || window->isFullScreen() ||
            window->isMaximized()) {
            return false;
        }
        const WindowState* state = stateOf(window);
        return state == nullptr || !state->isDeleted();
    }

    void followFrames() {
        if (++looks_ > looksBeforeStopping || !isLookedAfter(main_) || !isLookedAfter(companion_)) {
            timer_.stop();
            return;
        }
        QMargins margins = frameMarginsOf(main_);
        if (margins.isNull()) {
            margins = frameMarginsOf(companion_);
        }
        if (margins != margins_) {
            margins_ = margins;
            plan();
        }
        bool allInPlace = true;
        bool allFramed = true;
        for (auto [window, frame] :
             {std::pair{main_.data(), plan_.main}, std::pair{companion_.data(), plan_.companion}}) {
            const QMargins own = frameMarginsOf(window);
            allFramed = allFramed && !own.isNull();
            if (window->frameGeometry() != frame) {
                putFrameAt(window, frame, own);
                allInPlace = false;
            }
        }
        // Each framed and in place: from now on the windows are the user's to move. A window not
        // framed yet stands in its planned frame with no frame around it, and is looked at until
        // its frame comes, however long after the other's (on a busy machine, or when the window
        // manager frames one window at a time); without a window manager no frame ever comes, and
        // the looks go on to the end.
        if (allInPlace && allFramed) {
            timer_.stop();
        }
    }

    QPointer<QWidget> main_;
    QPointer<QWidget> companion_;
    int mainExtraWidth_;
    QMargins margins_;
    WindowPlan plan_;
    QTimer timer_;
    int looks_ = 0;
};

} // namespace

int unitsToPixels(double units) {
    return std::max(1, static_cast<int>(std::lround(units * 4.0 / 3.0)));
}

void nameDesktopEntry(std::string_view desktopEntryId) {
    QGuiApplication::setDesktopFileName(toQString(desktopEntryId));
}

void installWindow(Element& element, std::string_view applicationName, std::string_view title) {
    QWidget* window = element.widget();
    if (window == nullptr) {
        return;
    }
    WindowState& state = ensureState(window);
    if (state.isDeleted()) {
        return; // a deleted window is never shown again
    }
    // The display name is left unset: Qt would append it to every title the window manager
    // shows ("Palimbo Controller - Palimbo"), and the titles are meant to be exactly as given.
    QGuiApplication::setApplicationName(toQString(applicationName));
    if (window->parentWidget() != nullptr) {
        window->setWindowFlag(Qt::Window, true);
    }
    window->setWindowTitle(toQString(title));
    if (!state.isPlaced()) {
        if (const auto& frame = state.plannedFrame()) {
            window->ensurePolished();
            putFrameAt(window, *frame, QMargins());
        } else {
            sizeAndPlace(window);
        }
        state.markPlaced();
        installedWindows().emplace_back(window);
    }
    window->show();
}

void deleteWindow(Element& element) {
    QWidget* window = element.widget();
    if (window == nullptr) {
        return;
    }
    WindowState& state = ensureState(window);
    window->hide();
    state.markDeleted();
}

bool isWindowDeleted(const Element& element) {
    const QWidget* window = element.widget();
    if (window == nullptr) {
        return true; // the widget itself is gone, and its window with it
    }
    const WindowState* state = stateOf(window);
    return state != nullptr && state->isDeleted();
}

void awaitDelete(Element& element) {
    QWidget* window = element.widget();
    if (window == nullptr) {
        return;
    }
    WindowState& state = ensureState(window);
    if (state.isDeleted()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&state, &WindowState::deleted, &loop, &QEventLoop::quit);
    // Should the widget itself be destroyed while waiting, its window is gone too.
    QObject::connect(&state, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void setCloseAction(Element& element, std::function<void()> action) {
    if (QWidget* window = element.widget()) {
        ensureState(window).setCloseAction(std::move(action));
    }
}

void toggleFullScreen(Element& element) {
    if (QWidget* widget = element.widget()) {
        QWidget* window = widget->window();
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    }
}

void leaveFullScreen(Element& element) {
    if (isFullScreen(element)) {
        toggleFullScreen(element);
    }
}

bool isFullScreen(const Element& element) {
    const QWidget* widget = element.widget();
    return widget != nullptr && widget->window()->isFullScreen();
}

void placeTogether(Element& main, Element& companion, int mainExtraWidth) {
    QWidget* mainWindow = main.widget();
    QWidget* companionWindow = companion.widget();
    if (mainWindow == nullptr || companionWindow == nullptr) {
        return;
    }
    new PlacementTogether(mainWindow, companionWindow, mainExtraWidth);
}

} // namespace toolkit

#include "Window.moc"
