// A change to a widget that any thread may ask for and the GUI thread makes.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace toolkit {

// Makes one kind of change to a widget on the GUI thread, whichever thread asks for it: asked on
// the GUI thread, at once; asked from another thread (which then holds uiLock), through one
// queued update, run guarded (see queueGuarded), that makes the change as it stands when it runs.
// However many requests come before it runs, the change is made once. Made and destroyed on the
// GUI thread; an update still queued when it goes is dropped.
class GuiThreadUpdate {
public:
    // `action` names the update in a failure report; `change` makes the change, on the GUI
    // thread, with uiLock held unless the request came on the GUI thread without it.
    GuiThreadUpdate(std::string action, std::function<void()> change);
    ~GuiThreadUpdate();
    GuiThreadUpdate(const GuiThreadUpdate&) = delete;
    GuiThreadUpdate& operator=(const GuiThreadUpdate&) = delete;

    // Makes the change now, on the GUI thread, or queues it; never waits. Off the GUI thread,
    // call with uiLock held.
    void request();

private:
    std::unique_ptr<QObject> context_; // what the queued update is posted to; goes with this
    std::string action_;
    std::function<void()> change_;
    bool queued_ = false; // an update is queued and has not run yet; under uiLock
};

} // namespace toolkit
