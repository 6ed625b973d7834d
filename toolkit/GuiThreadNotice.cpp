// Notices from any thread: an atomic mark, and one event posted by name to the GUI thread.
#include "GuiThreadNotice.h"

#include "ActionGuard.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <utility>

namespace toolkit {

class GuiThreadNotice::Receiver : public QObject {
    Q_OBJECT

public:
    Receiver(std::string action, std::function<void()> change)
        : action_(std::move(action)), change_(std::move(change)) {}

    void notify() {
        if (pending_.exchange(true)) {
            return; // the event posted earlier has not run yet, and will see this change too
        }
        // Posted by name: the event holds nothing the notifying thread made, so there is
        // nothing for the GUI thread to read of it (a thread checker cannot see inside Qt's
        // event queue, which is what would order the two).
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }

    Q_INVOKABLE void deliver() {
        pending_ = false;
        runGuarded(action_, change_);
    }

private:
    const std::string action_;
    const std::function<void()> change_;
    std::atomic<bool> pending_{false};
};

GuiThreadNotice::GuiThreadNotice(std::string action, std::function<void()> change)
    : receiver_(std::make_unique<Receiver>(std::move(action), std::move(change))) {}

GuiThreadNotice::~GuiThreadNotice() = default;

void GuiThreadNotice::notify() {
    receiver_->notify();
}

} // namespace toolkit

#include "GuiThreadNotice.moc"
