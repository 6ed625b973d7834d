// Widget changes asked for on any thread, made on the GUI thread, one queued update per burst.
#include "GuiThreadUpdate.h"

#include "ActionGuard.h"
#include "UiLock.h"

#include <QObject>

#include <utility>

namespace toolkit {

GuiThreadUpdate::GuiThreadUpdate(std::string action, std::function<void()> change)
    : context_(std::make_unique<QObject>()), action_(std::move(action)),
      change_(std::move(change)) {}

// Qt drops the updates posted to the context when it is destroyed, so none runs on a dead object.
GuiThreadUpdate::~GuiThreadUpdate() = default;

void GuiThreadUpdate::request() {
    if (onGuiThread()) {
        change_();
        return;
    }
    if (queued_) {
        return;
    }
    queued_ = true;
    // The update runs under uiLock, as the request was made: queued_ is read and written under
    // it on both sides.
    queueGuarded(context_.get(), action_, [this] {
        queued_ = false;
        change_();
    });
}

} // namespace toolkit
