// The presenter's clock, shown in the controller once a second.
#include "PresenterClock.h"

#include "AppState.h"

#include "toolkit/Label.h"

#include <string_view>

namespace palimbo {

namespace {

AppState& state = State();

constexpr std::chrono::seconds tickPeriod{1};

// The clock's name for screen readers, which its text never changes.
constexpr std::string_view clockAccessibleName = "Time";

std::string TwoDigits(long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The time elapsed since the clock started, to the nearest second: the ticks come a whole
// number of seconds after the start, a millisecond or so late.
std::chrono::seconds Elapsed() {
    return std::chrono::round<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                    state.clockStart);
}

std::string TimeOfDayLine(const std::tm& timeOfDay) {
    return "clock " + TwoDigits(timeOfDay.tm_hour) + ":" + TwoDigits(timeOfDay.tm_min);
}

std::string Counted(long long count, const std::string& unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

std::tm TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return std::tm{};
    }
    return local;
}

void ShowClock() {
    if (toolkit::Label* clock = state.controller->clock) {
        const std::chrono::seconds elapsed = Elapsed();
        const std::tm timeOfDay = TimeOfDay();
        clock->setText(ClockLine(elapsed, timeOfDay));
        clock->setSpokenText(SpokenClockLine(elapsed, timeOfDay));
    }
}

} // namespace

std::string ClockLine(std::chrono::seconds elapsed, const std::tm& timeOfDay) {
    const long long seconds = elapsed.count() < 0 ? 0 : elapsed.count();
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    std::string shown =
        hours > 0 ? std::to_string(hours) + ":" + TwoDigits(minutes) : std::to_string(minutes);
    shown += ":" + TwoDigits(seconds % 60);
    return "elapsed " + shown + " \u2014 " + TimeOfDayLine(timeOfDay);
}

std::string SpokenClockLine(std::chrono::seconds elapsed, const std::tm& timeOfDay) {
    const long long minutes = elapsed.count() < 0 ? 0 : elapsed.count() / 60;
    const long long hours = minutes / 60;
    const std::string spoken = hours > 0
                                   ? Counted(hours, "hour") + " " + Counted(minutes % 60, "minute")
                                   : Counted(minutes, "minute");
    return "elapsed " + spoken + " \u2014 " + TimeOfDayLine(timeOfDay);
}

void StartPresenterClock() {
    if (state.controller->clock == nullptr) {
        return;
    }
    state.controller->clock->keepAccessibleName(clockAccessibleName);
    state.clockStart = std::chrono::steady_clock::now();
    state.clockTicker =
        std::make_unique<toolkit::Ticker>("the presenter's clock", tickPeriod, ShowClock);
    state.clockTicker->start();
    ShowClock();
}

void ResetPresenterClock() {
    if (!state.clockTicker) {
        return;
    }
    state.clockStart = std::chrono::steady_clock::now();
    // Ticks a whole number of seconds after the new start.
    state.clockTicker->start();
    ShowClock();
}

} // namespace palimbo
