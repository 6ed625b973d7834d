// Top-level windows: showing, deleting through the program or the window manager, waiting.
#include "Window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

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
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Close) {
            markDeleted();
        }
        return false;
    }

private:
    bool deleted_ = false;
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

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

int unitsToPixels(double units) {
    return std::max(1, static_cast<int>(std::lround(units * 4.0 / 3.0)));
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

} // namespace toolkit

#include "Window.moc"
