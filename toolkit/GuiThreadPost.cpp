// Calls posted to the GUI thread, and taken there, under the posting lock.
#include "GuiThreadPost.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace toolkit {

namespace {

// Taken alone, or under a background task's own lock by its thread; nothing is taken under it.
std::mutex postingMutex;

} // namespace

void postToGuiThread(QObject* context, std::function<void()> call) {
    if (context == nullptr) {
        return;
    }
    std::scoped_lock posting(postingMutex);
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() mutable {
            std::function<void()> taken;
            {
                std::scoped_lock taking(postingMutex);
                taken = std::move(call);
            }
            taken();
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
