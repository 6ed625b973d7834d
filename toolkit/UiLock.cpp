// The one lock that guards every element, and the hop from any thread onto the GUI thread.
#include "UiLock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace toolkit {

std::mutex& uiLock() {
    // A function-local static is initialised once, thread-safely, on first use, whichever
    // thread gets there first.
    static std::mutex lock;
    return lock;
}

bool onGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    return QThread::currentThread() == application->thread();
}

void queueLockedUpdate(QObject* context, std::function<void()> update) {
    if (context == nullptr) {
        return;
    }
    // The call is posted as an event to `context`; Qt removes the events posted to an object
    // when it is destroyed, so a call whose context has gone is dropped, never run. A weak
    // pointer made here, off the GUI thread, would add nothing and would race with that
    // destruction.
    QMetaObject::invokeMethod(
        context,
        [update = std::move(update)] {
            std::scoped_lock lock(uiLock());
            update();
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
