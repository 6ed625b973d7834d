// The program's preferences, read from and kept in the user's settings.
#include "Preferences.h"

#include "toolkit/Settings.h"

#include <string_view>

namespace palimbo {

namespace {

// The Read and Keep functions of a preference share its key, so changing a key's text makes a
// choice already kept under the old one go unread.
constexpr std::string_view runPeriodKey = "run/periodMilliseconds";
constexpr std::string_view arrangementKey = "views/arrangement";
constexpr std::string_view zoomStepKey = "views/zoomStep";
// Far beyond any font size the zoom allows, so a kept value the zoom will clamp still counts.
constexpr int largestKeptZoomStep = 100;
constexpr std::string_view reloadOnSaveKey = "files/reloadOnSave";
constexpr std::string_view fitTextKey = "views/fitText";
constexpr std::string_view sharePortKey = "share/port";
constexpr std::string_view shareInterfaceKey = "share/interface";
constexpr std::string_view shareViewersKey = "share/viewers";
// Also the largest std::uint16_t, so a port that passes this bound is converted without loss.
constexpr std::int64_t highestPort = 65535;
constexpr std::string_view goOnKey = "walk/goOnToTheNextProcedure";

} // namespace

std::chrono::milliseconds ReadRunPeriod() {
    const auto kept = toolkit::Settings().integer(runPeriodKey);
    // Both bounds are themselves accepted. A period outside them is not moved to the nearer bound
    // but replaced by the default, as a missing one is.
    if (!kept || *kept < shortestRunPeriod.count() || *kept > longestRunPeriod.count()) {
        return defaultRunPeriod;
    }
    return std::chrono::milliseconds(*kept);
}

void KeepRunPeriod(std::chrono::milliseconds period) {
    // Written as a plain count of milliseconds, unchecked: the range is applied when it is read
    // back.
    toolkit::Settings().setInteger(runPeriodKey, period.count());
}

toolkit::Arrangement ReadArrangement() {
    const auto kept = toolkit::Settings().text(arrangementKey);
    // No kept text and a name that arrangementNamed does not know both end as an empty optional,
    // and so as Stacked.
    const auto arrangement = kept ? toolkit::arrangementNamed(*kept) : std::nullopt;
    return arrangement.value_or(toolkit::Arrangement::Stacked);
}

void KeepArrangement(toolkit::Arrangement arrangement) {
    toolkit::Settings().setText(arrangementKey, toolkit::arrangementName(arrangement));
}

int ReadZoomStep() {
    const auto kept = toolkit::Settings().integer(zoomStepKey);
    // 100 and -100 are accepted, 101 gives 0. The check comes before the cast, so the narrowing to
    // int cannot change the value.
    if (!kept || *kept < -largestKeptZoomStep || *kept > largestKeptZoomStep) {
        return 0;
    }
    return static_cast<int>(*kept);
}

void KeepZoomStep(int step) {
    toolkit::Settings().setInteger(zoomStepKey, step);
}

bool ReadFitText() {
    // An empty optional is not equal to 1, so a preference never kept reads as false, as does any
    // number but 1.
    return toolkit::Settings().integer(fitTextKey) == 1;
}

void KeepFitText(bool fit) {
    toolkit::Settings().setInteger(fitTextKey, fit ? 1 : 0);
}

bool ReadReloadOnSave() {
    return toolkit::Settings().integer(reloadOnSaveKey) == 1;
}

void KeepReloadOnSave(bool reload) {
    toolkit::Settings().setInteger(reloadOnSaveKey, reload ? 1 : 0);
}

liveshare::ShareSettings ReadShareSettings() {
    const toolkit::Settings settings;
    liveshare::ShareSettings share;
    // Each setting is checked on its own, so a port out of range, such as 65536, leaves the
    // default port and does not affect the viewers. Port 0 is accepted.
    if (const auto port = settings.integer(sharePortKey);
        port && *port >= 0 && *port <= highestPort) {
        share.port = static_cast<std::uint16_t>(*port);
    }
    share.interface = settings.text(shareInterfaceKey).value_or("");
    const auto viewers = settings.integer(shareViewersKey);
    // The limit is made signed for the comparison, and the cast to std::size_t waits until the
    // value is known to be at least 1: a negative number would otherwise turn into a huge cap.
    if (viewers && *viewers >= 1 && *viewers <= static_cast<std::int64_t>(mostViewers)) {
        share.viewerCap = static_cast<std::size_t>(*viewers);
    }
    return share;
}

AcrossProcedures ReadAcrossProcedures() {
    // Only a kept 1 gives GoOn; a missing value or any other number gives Stay.
    return toolkit::Settings().integer(goOnKey) == 1 ? AcrossProcedures::GoOn
                                                     : AcrossProcedures::Stay;
}

void KeepAcrossProcedures(AcrossProcedures across) {
    toolkit::Settings().setInteger(goOnKey, across == AcrossProcedures::GoOn ? 1 : 0);
}

} // namespace palimbo
