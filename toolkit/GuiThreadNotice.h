// A change the GUI thread makes when another thread, holding no lock, says something changed.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace toolkit {

// For a thread that must not take uiLock (one the GUI thread waits for while holding it, as it
// waits for the live share's thread to stop): notify() asks, handing over nothing and taking no
// lock but the posting one (see postToGuiThread), and `change` runs later on the GUI thread
// through runGuarded (so under uiLock, a failure reported as one of `action`), reading what
// changed from where the other thread keeps it (an atomic). However many notices come before it
// runs, it runs once. Made and destroyed on the GUI thread, and before any thread that notifies
// starts or after it has ended; a change still queued when it goes is dropped.
class GuiThreadNotice {
public:
    GuiThreadNotice(std::string action, std::function<void()> change);
    ~GuiThreadNotice();
    GuiThreadNotice(const GuiThreadNotice&) = delete;
    GuiThreadNotice& operator=(const GuiThreadNotice&) = delete;

    // Any thread, with any lock or none but the posting one; never waits but for that.
    void notify();

private:
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
};

} // namespace toolkit
