// The program's preferences, read from and kept in the user's settings.
#include "Preferences.h"

#include "toolkit/Settings.h"

#include <string_view>

namespace palimbo {

namespace {

constexpr std::string_view runPeriodKey = "run/periodMilliseconds";
constexpr std::string_view reloadOnSaveKey = "files/reloadOnSave";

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

bool ReadReloadOnSave() {
    return toolkit::Settings().integer(reloadOnSaveKey) == 1;
}

void KeepReloadOnSave(bool reload) {
    toolkit::Settings().setInteger(reloadOnSaveKey, reload ? 1 : 0);
}

} // namespace palimbo
