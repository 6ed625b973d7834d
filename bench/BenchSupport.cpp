// Clocks, memory, and waiting for paints and for quiet, for the probes.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace bench {

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

namespace {

long statusKibibytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

std::chrono::microseconds cpuTime(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// CPU time of every thread of the process but the calling one, the finished threads included.
std::chrono::microseconds cpuTimeOfTheOtherThreads() {
    // The calling thread's first: read in this order, its own later cost is never counted.
    const auto own = cpuTime(RUSAGE_THREAD);
    return cpuTime(RUSAGE_SELF) - own;
}

} // namespace

long residentKibibytes() {
    return statusKibibytes("VmRSS:");
}

long peakResidentKibibytes() {
    return statusKibibytes("VmHWM:");
}

std::optional<Clock::time_point> waitUntilQuiet(Clock::time_point from,
                                                std::chrono::milliseconds cap) {
    // The samples are taken on a thread of their own that leaves itself out, so that sampling
    // neither wakes the GUI thread nor counts against the quiet it looks for.
    QEventLoop loop;
    std::optional<Clock::time_point> quietSince;
    std::thread sampler([&loop, &quietSince, from, cap] {
        struct Sample {
            Clock::time_point at;
            std::chrono::microseconds cpu;
        };
        std::deque<Sample> samples{{Clock::now(), cpuTimeOfTheOtherThreads()}};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const Sample now{Clock::now(), cpuTimeOfTheOtherThreads()};
            samples.push_back(now);
            // The window that begins at the latest sample quietWindow or more ago.
            while (samples.size() > 1 && now.at - samples[1].at >= quietWindow) {
                samples.pop_front();
            }
            const Sample& start = samples.front();
            if (now.at - start.at >= quietWindow && now.cpu - start.cpu <= quietAllowance) {
                quietSince = std::max(start.at, from);
                break;
            }
            if (now.at - from > cap) {
                break;
            }
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    sampler.join();
    return quietSince;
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
