// Clocks, peak memory and paint waiting for the probes.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

Clock::time_point clockPointFromNanoseconds(std::int64_t nanoseconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

long peakResidentKibibytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

PaintWatch::PaintWatch() {
    QCoreApplication::instance()->installEventFilter(this);
}

PaintWatch::~PaintWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

void PaintWatch::reset() {
    painted_.clear();
}

bool PaintWatch::allPainted() const {
    return std::all_of(waitingFor_.begin(), waitingFor_.end(),
                       [this](const QWidget* widget) { return painted_.contains(widget); });
}

bool PaintWatch::waitUntilPainted(const std::vector<QWidget*>& widgets,
                                  std::chrono::milliseconds timeout) {
    waitingFor_ = widgets;
    if (allPainted()) {
        return true;
    }
    QEventLoop loop;
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(timeout);
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    return !timedOut;
}

// Seen before the widget paints; the loop it quits returns only after this event (and with it
// the widget's paint and the flush of its window) has been handled.
bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        painted_.insert(watched);
        // A window counts as painted once any of its widgets is: a window whose children cover
        // it all may never get a paint event of its own.
        if (const auto* widget = qobject_cast<const QWidget*>(watched)) {
            painted_.insert(widget->window());
        }
        if (loop_ != nullptr && allPainted()) {
            loop_->quit();
        }
    }
    return false;
}

std::string jsonArray(const std::string& name, const std::vector<double>& values) {
    std::ostringstream out;
    out << '"' << name << "\": [";
    for (std::size_t index = 0; index < values.size(); ++index) {
        out << (index == 0 ? "" : ", ") << values[index];
    }
    out << ']';
    return out.str();
}

} // namespace bench
