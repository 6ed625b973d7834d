// What the start-up, step and timer probes share: clocks, peak memory, waiting for paints.
#pragma once

#include <QEventLoop>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class QWidget;

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds between two points of the clock.
double millisecondsBetween(Clock::time_point from, Clock::time_point to);

// The point of the clock given as nanoseconds since its epoch: the parent passes the moment it
// started this process this way (steady_clock is CLOCK_MONOTONIC, which every process shares).
Clock::time_point clockPointFromNanoseconds(std::int64_t nanoseconds);

// This process's peak resident memory in KiB (VmHWM), or -1 when it cannot be read.
long peakResidentKibibytes();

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
