// Running a bound action or a queued update under the UI lock, its exceptions handed to the
// failure reporter.
#include "ActionGuard.h"

#include "UiLock.h"

#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace toolkit {

namespace {

// Guarded by uiLock: set under it and only called under it.
FailureReporter& installedReporter() {
    static FailureReporter reporter;
    return reporter;
}

void writeToStandardError(const ActionFailure& failure) {
    std::fprintf(stderr, "toolkit: unexpected error in %s: %s\n", failure.action.c_str(),
                 failure.reason.c_str());
    std::fflush(stderr);
}

void report(const ActionFailure& failure) {
    const FailureReporter& reporter = installedReporter();
    if (!reporter) {
        writeToStandardError(failure);
        return;
    }
    // The reporter writes where the program writes; should that fail too, standard error is
    // still there, and the exception must not reach the event loop either way.
    try {
        reporter(failure);
    } catch (...) {
        writeToStandardError(failure);
    }
}

// Runs `body`, uiLock being held; what it throws is reported as a failure of `action`.
void runReportingFailures(std::string_view action, const std::function<void()>& body) {
    // Qt's event dispatch does not support exceptions, and an exception leaving the timer's
    // thread would end the process: whatever the body throws stops here.
    try {
        body();
    } catch (const std::exception& error) {
        report(ActionFailure{std::string(action), error.what()});
    } catch (...) {
        report(ActionFailure{std::string(action), "an exception of unknown type"});
    }
}

} // namespace

void setFailureReporter(FailureReporter reporter) {
    std::scoped_lock lock(uiLock());
    installedReporter() = std::move(reporter);
}

void runGuarded(std::string_view action, const std::function<void()>& body) {
    std::scoped_lock lock(uiLock());
    runReportingFailures(action, body);
}

void queueGuarded(QObject* context, std::string action, std::function<void()> body) {
    if (context == nullptr) {
        return;
    }
    // The call is posted as an event to `context`; Qt removes the events posted to an object
    // when it is destroyed, so a call whose context has gone is dropped, never run. A weak
    // pointer made here, off the GUI thread, would add nothing and would race with that
    // destruction.
    QMetaObject::invokeMethod(
        context,
        [action = std::move(action), body = std::move(body)] {
            // The lock comes before anything the queuing thread wrote is read: it is what orders
            // the two threads for a thread checker, which does not see inside Qt's event queue.
            std::scoped_lock lock(uiLock());
            runReportingFailures(action, body);
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
