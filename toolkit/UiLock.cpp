// The lock that guards the program's state and every element, and the GUI-thread check.
#include "UiLock.h"

#include <QCoreApplication>
#include <QThread>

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

} // namespace toolkit
