// What the step, timer and Reparse probes share: clocks, memory, waiting for paints and for quiet.
#pragma once

#include <QEventLoop>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QWidget;

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds between two points of the clock.
double millisecondsBetween(Clock::time_point from, Clock::time_point to);

// This process's resident memory now (VmRSS) and at its peak (VmHWM), in KiB; -1 when it cannot
// be read.
long residentKibibytes();
long peakResidentKibibytes();

// When a program counts as quiet: from the first moment after which it uses at most
// quietAllowance of CPU time in the next quietWindow. bench/run measures other processes the
// same way (see the README's performance section).
inline constexpr std::chrono::milliseconds quietWindow{250};
inline constexpr std::chrono::milliseconds quietAllowance{1};

// Runs the event loop, sampling the CPU time of the process's threads (getrusage) every 5 ms
// from a thread of its own, until the process has been quiet for quietWindow; returns the moment
// the quiet began, never before `from`. Nullopt when it was still busy `cap` after `from`. GUI
// thread only.
std::optional<Clock::time_point> waitUntilQuiet(Clock::time_point from,
                                                std::chrono::milliseconds cap);

// Watches every paint event of the application, so a probe can wait until given widgets have
// been painted: the moment the user would see them. GUI thread only; one at a time.
class PaintWatch : public QObject {
public:
    PaintWatch();
    ~PaintWatch() override;

    // Forgets the paints seen so far.
    void reset();
    // Runs the event loop until each of `widgets` has received a paint event since the last
    // reset (for a window: any widget in it), and returns once that paint has been handled. False
    // when `timeout` passed first.
    bool waitUntilPainted(const std::vector<QWidget*>& widgets,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allPainted() const;

    std::unordered_set<const QObject*> painted_;
    std::vector<QWidget*> waitingFor_;
    QEventLoop* loop_ = nullptr;
};

// Writes `"name": [v1, v2, ...]` for a JSON object.
std::string jsonArray(const std::string& name, const std::vector<double>& values);

} // namespace bench
