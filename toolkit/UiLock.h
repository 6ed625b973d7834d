// The one lock that guards every element, and the helpers for touching widgets from any thread.
#pragma once

#include <functional>
#include <mutex>

class QObject;

namespace toolkit {

// The program's only lock. The event thread holds it while an action runs; the timer's repeat
// takes it itself. Never locked recursively.
std::mutex& uiLock();

// True on the GUI thread, which is the toolkit's event thread.
bool onGuiThread();

// Runs `update` on the GUI thread later, with uiLock held, unless `context` has been destroyed
// by then. Safe to call from any thread, with or without uiLock, as long as `context` is alive
// at the time of the call; never waits. Updates queued on one context run in the order queued.
void queueLockedUpdate(QObject* context, std::function<void()> update);

} // namespace toolkit
