// Notices from any thread: an atomic mark, and one call posted to the GUI thread.
#include "GuiThreadNotice.h"

#include "ActionGuard.h"
#include "GuiThreadPost.h"

#include <QObject>

#include <atomic>
#include <utility>

namespace toolkit {

// What the posted calls go to: Qt drops those still queued when it goes.
class GuiThreadNotice::Receiver : public QObject {
public:
    Receiver(std::string action, std::function<void()> change)
        : action_(std::move(action)), change_(std::move(change)) {}

    void notify() {
        if (pending_.exchange(true)) {
            return; // the call posted earlier has not run yet, and will see this change too
        }
        postToGuiThread(this, [this] { deliver(); });
    }

private:
    void deliver() {
        pending_ = false;
        runGuarded(action_, change_);
    }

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
