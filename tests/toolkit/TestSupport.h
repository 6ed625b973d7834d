// Helpers shared by the toolkit tests: the fixture form, a map bundle, waiting for events.
#pragma once

#include "toolkit/ActionGuard.h"
#include "toolkit/Form.h"
#include "toolkit/ResourcePath.h"
#include "toolkit/UiLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::testing {

inline std::filesystem::path fixtureDirectory() {
    return std::filesystem::path(PALIMBO_FIXTURES) / "toolkit";
}

// The form of tests/fixtures/toolkit/Controls.ui: buttons "go" and "other", a label "caption",
// a list "names" and a plain text edit "log".
inline std::unique_ptr<Form> loadControlsForm() {
    return loadForm("Controls.ui", ResourcePath().addDirectory(fixtureDirectory()));
}

// A bundle holding the texts it was made with.
class MapBundle : public Bundle {
public:
    using Texts = std::map<std::string, std::string, std::less<>>;
    explicit MapBundle(Texts texts) : texts_(std::move(texts)) {}
    std::optional<std::string> lookUp(std::string_view name) const override {
        auto found = texts_.find(name);
        if (found == texts_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    Texts texts_;
};

// Processes events until `done` holds or `timeout` passes; returns whether it held.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

// Whether a thread other than this one could take `lock` right now.
inline bool lockIsFreeForOtherThreads(std::mutex& lock) {
    return std::async(std::launch::async,
                      [&lock] {
                          if (!lock.try_lock()) {
                              return false;
                          }
                          lock.unlock();
                          return true;
                      })
        .get();
}

// Takes the failure reporter's place while it exists and keeps what it is told, with whether
// uiLock was held then; puts the default reporter back when it goes.
class RecordingReporter {
public:
    struct Report {
        ActionFailure failure;
        bool lockHeld;
    };
    RecordingReporter() {
        setFailureReporter([this](const ActionFailure& failure) {
            reports_.push_back(Report{failure, !lockIsFreeForOtherThreads(uiLock())});
        });
    }
    ~RecordingReporter() { setFailureReporter(nullptr); }
    RecordingReporter(const RecordingReporter&) = delete;
    RecordingReporter& operator=(const RecordingReporter&) = delete;

    // Read only while no action can run (on the GUI thread, or once the timer is stopped).
    const std::vector<Report>& reports() const { return reports_; }

private:
    std::vector<Report> reports_;
};

} // namespace toolkit::testing
