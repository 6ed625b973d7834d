// Running a bound action under the UI lock and handing its exceptions to the failure reporter.
#include "ActionGuard.h"

#include "UiLock.h"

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

} // namespace

void setFailureReporter(FailureReporter reporter) {
    std::scoped_lock lock(uiLock());
    installedReporter() = std::move(reporter);
}

void runGuarded(std::string_view action, const std::function<void()>& body) {
    std::scoped_lock lock(uiLock());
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

} // namespace toolkit
