// The lock that guards the program's state and every element, and the GUI-thread check.
//
// Which thread may touch what, under which lock, and the order locks are taken in: the table of
// every thread and lock in docs/ARCHITECTURE.md ("Threads and locks"). In short: only the GUI
// thread touches widgets; every action, queued update and timer step runs under uiLock through
// toolkit::runGuarded; uiLock comes first and is never taken while another lock is held.
#pragma once

#include <mutex>

namespace toolkit {

// The lock of the program's state and of every element. The GUI thread holds it while an action
// or a queued update runs; the timer's step takes it through the same guard. Never locked
// recursively.
std::mutex& uiLock();

// True on the GUI thread, which is the toolkit's event thread.
bool onGuiThread();

} // namespace toolkit
