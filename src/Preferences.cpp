// The program's preferences, read from and kept in the user's settings.
#include "Preferences.h"

#include "toolkit/Settings.h"

#include <string_view>

namespace palimbo {

namespace {

constexpr std::string_view runPeriodKey = "run/periodMilliseconds";

} // namespace

std::chrono::milliseconds ReadRunPeriod() {
    const auto kept = toolkit::Settings().integer(runPeriodKey);
    if (!kept || *kept < shortestRunPeriod.count() || *kept > longestRunPeriod.count()) {
        return defaultRunPeriod;
    }
    return std::chrono::milliseconds(*kept);
}

void KeepRunPeriod(std::chrono::milliseconds period) {
    toolkit::Settings().setInteger(runPeriodKey, period.count());
}

} // namespace palimbo
