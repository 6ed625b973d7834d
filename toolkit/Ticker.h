// A timer of the GUI thread for what the windows show of the time: a clock that ticks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace toolkit {

// Runs `tick` on the GUI thread through runGuarded (so with uiLock held, its failures reported
// as failures of `action`) every `period`, from start() on, each time at most a few milliseconds
// late and never early; start() again starts the count afresh, so the ticks fall a whole number
// of periods after it. Made, used and destroyed on the GUI thread; nothing runs after it is gone.
class Ticker {
public:
    Ticker(std::string action, std::chrono::milliseconds period, std::function<void()> tick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void start();

private:
    class Timer;
    std::unique_ptr<Timer> timer_;
};

} // namespace toolkit
