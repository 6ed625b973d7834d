// The one path for all program code the event loop runs: under uiLock, a failure reported.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace toolkit {

// An action that ended with an exception: what it was bound to and what the exception said.
struct ActionFailure {
    // Which action failed, as a phrase for a message: `the action of the "step" button`, `the
    // action of the keys "Ctrl+="`, or whatever a caller of runGuarded named it.
    std::string action;
    // The exception's message, or "an exception of unknown type".
    std::string reason;
};

// Told of every action that fails. Called with uiLock held, on the thread the action ran on.
using FailureReporter = std::function<void(const ActionFailure&)>;

// Makes `reporter` the one the toolkit tells of failed actions; an empty function puts back the
// default, which writes one line to standard error. Takes uiLock, so must not be called with it
// held.
void setFailureReporter(FailureReporter reporter);

// Runs `body` with uiLock held; an exception it throws goes no further than here: it is handed,
// still under the lock, to the failure reporter as a failure of `action`. A reporter that fails
// in turn is reported on standard error. Every button, browser, key and timer action runs
// through this. Any thread; must not be called with uiLock held (the lock is not recursive).
void runGuarded(std::string_view action, const std::function<void()>& body);

// Runs `body` on the GUI thread later, through runGuarded (so with uiLock held, and an exception
// it throws reported as a failure of `action`), unless `context` has been destroyed by then: the
// way a widget follows a change made on another thread. Safe to call from any thread, with or
// without uiLock, as long as `context` is alive at the time of the call; never waits. Bodies
// queued on one context run in the order queued. A null context queues nothing.
void queueGuarded(QObject* context, std::string action, std::function<void()> body);

} // namespace toolkit
