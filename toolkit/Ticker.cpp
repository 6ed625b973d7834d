// The ticker: a precise QTimer whose timeouts run guarded.
#include "Ticker.h"

#include "ActionGuard.h"

#include <QTimer>

#include <utility>

namespace toolkit {

class Ticker::Timer {
public:
    Timer(std::string action, std::chrono::milliseconds period, std::function<void()> tick)
        : action_(std::move(action)), tick_(std::move(tick)) {
        // A coarse timer may fire 5% early or late, which a clock of seconds would show as a
        // second skipped or shown twice.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(period);
        QObject::connect(&timer_, &QTimer::timeout, &timer_,
                         [this] { runGuarded(action_, tick_); });
    }

    void start() { timer_.start(); }

private:
    QTimer timer_;
    std::string action_;
    std::function<void()> tick_;
};

Ticker::Ticker(std::string action, std::chrono::milliseconds period, std::function<void()> tick)
    : timer_(std::make_unique<Timer>(std::move(action), period, std::move(tick))) {}

Ticker::~Ticker() = default;

void Ticker::start() {
    timer_->start();
}

} // namespace toolkit
