// The walk: Step and Back within a procedure, Home, End, Run and its pace, and where the walk
// stands (the presenter's view too).
#include "Walk.h"

#include "AppState.h"
#include "Messages.h"
#include "Preferences.h"

#include "export/LiveMessages.h"
#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/annotations/PrintableText.h"
#include "sourcepane/annotations/StepPreview.h"
#include "toolkit/ActionGuard.h"
#include "toolkit/Label.h"

#include <algorithm>
#include <string_view>

namespace palimbo {

namespace {

AppState& state = State();

bool HasPickedProcedure() {
    return state.currentProcedure.has_value();
}

bool GoesOnAcrossProcedures() {
    return state.acrossProcedures == AcrossProcedures::GoOn;
}

// Nothing of the procedure is left to show in this pass: its last step is shown (the next Step
// refills), or it has no regions.
bool NothingRemains() {
    return HasPickedProcedure() && state.remainingRegions.empty();
}

// "Quicksort, 4 of 5 procedures": a name of the browser and its place there.
std::string ProcedureAndPlace(std::size_t cell) {
    const std::size_t count = state.names.size();
    return sourcepane::printable(state.names[cell]) + ", " + std::to_string(cell + 1) + " of " +
           std::to_string(count) + (count == 1 ? " procedure" : " procedures");
}

// The panes' models in command-line order, as captions and previews read the files.
std::vector<const sourcepane::PaneModel*> ModelsInCommandLineOrder() {
    std::vector<const sourcepane::PaneModel*> models;
    models.reserve(state.views.size());
    for (auto view = state.views.rbegin(); view != state.views.rend(); ++view) {
        models.push_back(&view->pane->model());
    }
    return models;
}

// The whole union again, its first region included.
void RefillRemainingRegions() {
    state.remainingRegions.assign(state.procedureRegions.begin(), state.procedureRegions.end());
}

// Shows the first remaining region in every pane and drops it.
void ShowNextRegion() {
    At(state.remainingRegions.front(), state.views);
    state.remainingRegions.pop_front();
}

// "0.4 s", "1.6 s", "6.4 s", "0.125 s", "1 s": the period in seconds, no more digits than it has.
std::string DescribePeriod(std::chrono::milliseconds period) {
    const long long milliseconds = period.count();
    std::string text = std::to_string(milliseconds / 1000);
    if (const long long fraction = milliseconds % 1000; fraction != 0) {
        std::string digits = std::to_string(fraction + 1000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

} // namespace

void StopRunning() {
    if (!state.running) {
        return;
    }
    state.repeater->stop();
    state.running = false;
}

void ShowRegionAt(std::size_t index) {
    const std::vector<RegionNumber>& regions = state.procedureRegions;
    At(regions[index], state.views);
    state.remainingRegions.assign(regions.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                  regions.end());
}

void ShowWhereTheWalkStands() {
    ShareWhereTheWalkStands();
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    for (const auto& view : state.views) {
        view.pane->setStepPosition(position);
    }
    if (state.captionBar) {
        state.captionBar->setCaption(CurrentCaption());
    }
    if (!state.controller) {
        return;
    }
    state.controller->run.setChecked(state.running);
    if (toolkit::Label* line = state.controller->position) {
        line->setText(PositionLine());
        // The line shortens the caption, and the bar may cut it: here it is whole.
        line->setToolTip(CurrentCaption());
    }
    if (toolkit::Label* notes = state.controller->notes) {
        notes->setText(NotesLine());
    }
    if (toolkit::Label* next = state.controller->next) {
        next->setText(NextLine());
    }
}

std::string WhereTheWalkStandsMessage() {
    return pageexport::placeMessage({state.currentProcedure, CurrentStep(), state.running},
                                    state.shareRevision);
}

void ShareWhereTheWalkStands() {
    // Before the share's first page is made no viewer has anything to follow; that page comes
    // with the place it is made at.
    if (!state.liveShare || !state.liveShare->isSharing() || state.shareRevision == 0) {
        return;
    }
    std::string place = WhereTheWalkStandsMessage();
    if (place == state.sharedPlace) {
        return;
    }
    state.sharedPlace = place;
    // Handed to the share's thread: no socket is touched here, whichever thread this is.
    state.liveShare->publishPlace(place);
}

void At(RegionNumber region, const ViewList& views) {
    for (const auto& view : views) {
        view.pane->at(region, centreInView);
    }
}

void StepWithinTheProcedure() {
    if (state.remainingRegions.empty() && HasPickedProcedure()) {
        RefillRemainingRegions();
    }
    if (!state.remainingRegions.empty()) {
        ShowNextRegion();
    }
}

void RunAction(toolkit::Form& /*form*/) {
    if (state.running) {
        StopRunning();
        ShowWhereTheWalkStands();
        return;
    }
    if (state.remainingRegions.empty() && HasPickedProcedure()) {
        RefillRemainingRegions();
    }
    state.repeater->start();
    state.running = true;
    ShowWhereTheWalkStands();
}

void BackWithinTheProcedure() {
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    if (position && position->step > 1) {
        // Steps count from 1: the region shown is at index step - 1, the one before at step - 2.
        ShowRegionAt(position->step - 2);
    }
}

void HomeAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (!state.procedureRegions.empty()) {
        ShowRegionAt(0);
    }
    ShowWhereTheWalkStands();
}

void EndAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (!state.procedureRegions.empty()) {
        ShowRegionAt(state.procedureRegions.size() - 1);
    }
    ShowWhereTheWalkStands();
}

void ChangeRunSpeed(SpeedChange change) {
    const std::chrono::milliseconds period =
        change == SpeedChange::Faster ? state.runPeriod / 2 : state.runPeriod * 2;
    const std::chrono::milliseconds bounded =
        std::clamp(period, shortestRunPeriod, longestRunPeriod);
    // At a bound, the key changes nothing, and nothing is written.
    if (bounded == state.runPeriod) {
        return;
    }
    state.runPeriod = bounded;
    state.repeater->setPeriod(state.runPeriod);
    ShowWhereTheWalkStands();
    KeepOrSayWhyNot("The time Run takes a step", [&] { KeepRunPeriod(state.runPeriod); });
}

std::optional<sourcepane::StepPosition> CurrentStep() {
    const std::size_t count = state.procedureRegions.size();
    const std::size_t remaining = state.remainingRegions.size();
    if (!HasPickedProcedure() || count == 0 || remaining > count) {
        return std::nullopt;
    }
    sourcepane::StepPosition position(remaining == count ? count : count - remaining, count);
    if (const std::optional<std::size_t> cell = CellStepGoesOnTo()) {
        position.goesOnTo = state.names[*cell];
    }
    return position;
}

std::optional<RegionNumber> ShownRegion() {
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    if (!position) {
        return std::nullopt;
    }
    return state.procedureRegions[position->step - 1];
}

std::string CurrentCaption() {
    const std::optional<RegionNumber> region = ShownRegion();
    if (!region) {
        return {};
    }
    return std::string(sourcepane::captionOf(FilesInCommandLineOrder(state.views),
                                             *state.currentProcedure, *region));
}

std::vector<std::string> ProcedureCaptions() {
    std::vector<std::string> captions;
    if (!HasPickedProcedure()) {
        return captions;
    }
    const std::vector<sourcepane::NamedSource> files = FilesInCommandLineOrder(state.views);
    for (const RegionNumber region : state.procedureRegions) {
        if (const std::string_view caption =
                sourcepane::captionOf(files, *state.currentProcedure, region);
            !caption.empty()) {
            captions.emplace_back(caption);
        }
    }
    return captions;
}

std::string PositionLine() {
    std::string line;
    const auto add = [&line](std::string_view part) {
        if (!line.empty()) {
            line += " \u2014 ";
        }
        line += part;
    };
    // In a lecture, which procedure of how many: the step alone would not say how far it is.
    if (const std::optional<std::size_t> cell = CurrentProcedureCell();
        cell && GoesOnAcrossProcedures()) {
        add(ProcedureAndPlace(*cell));
    }
    if (const auto position = CurrentStep()) {
        add(sourcepane::describeStep(*position));
        if (const std::string caption = CurrentCaption(); !caption.empty()) {
            add(sourcepane::shortenedCaption(caption, positionCaptionBytes));
        }
    } else if (HasPickedProcedure()) {
        add("no regions to step through");
    }
    if (state.running) {
        add("running, " + DescribePeriod(state.runPeriod) + " a step");
    }
    return line;
}

std::optional<std::size_t> CurrentProcedureCell() {
    if (!HasPickedProcedure()) {
        return std::nullopt;
    }
    const auto found =
        std::lower_bound(state.names.begin(), state.names.end(), *state.currentProcedure);
    if (found == state.names.end() || *found != *state.currentProcedure) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - state.names.begin());
}

std::optional<std::size_t> CellStepGoesOnTo() {
    const std::optional<std::size_t> cell = CurrentProcedureCell();
    if (!cell || !GoesOnAcrossProcedures() || !NothingRemains() ||
        *cell + 1 >= state.names.size()) {
        return std::nullopt;
    }
    return *cell + 1;
}

std::optional<std::size_t> CellBackGoesTo() {
    const std::optional<std::size_t> cell = CurrentProcedureCell();
    if (!cell || !GoesOnAcrossProcedures() || *cell == 0) {
        return std::nullopt;
    }
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    if (position && position->step != 1) {
        return std::nullopt;
    }
    return *cell - 1;
}

std::string NotesLine() {
    const std::optional<RegionNumber> region = ShownRegion();
    if (!region) {
        return "No step shown, no notes";
    }
    const std::vector<sourcepane::FileNote> notes =
        sourcepane::notesOf(FilesInCommandLineOrder(state.views), *state.currentProcedure, *region);
    if (notes.empty()) {
        return "No notes for this step";
    }
    std::string line;
    for (const sourcepane::FileNote& note : notes) {
        if (!line.empty()) {
            line += "\n";
        }
        line.append(sourcepane::printable(note.fileName)).append(": ").append(note.text);
    }
    return line;
}

std::string NextLine() {
    if (!HasPickedProcedure()) {
        return "Next: nothing; pick a procedure";
    }
    if (const std::optional<std::size_t> cell = CellStepGoesOnTo()) {
        return "Next: Step goes on to " + ProcedureAndPlace(*cell);
    }
    const std::vector<RegionNumber>& regions = state.procedureRegions;
    if (regions.empty()) {
        return "Next: nothing; " + sourcepane::printable(*state.currentProcedure) +
               " has no regions to step through";
    }
    // The region a Step shows: the first remaining one, or after the last the first again.
    const std::size_t index =
        state.remainingRegions.empty() ? 0 : regions.size() - state.remainingRegions.size();
    const std::string step =
        sourcepane::describeStepForTheAudience(sourcepane::StepPosition(index + 1, regions.size()));
    std::string line =
        state.remainingRegions.empty() ? "Next: Step starts over at " + step : "Next: " + step;
    const RegionNumber region = regions[index];
    if (const std::string_view caption = sourcepane::captionOf(FilesInCommandLineOrder(state.views),
                                                               *state.currentProcedure, region);
        !caption.empty()) {
        line.append(" \u2014 ").append(caption);
    }
    if (const auto code = sourcepane::firstLineOfRegion(ModelsInCommandLineOrder(), region)) {
        line.append("\n").append(code->fileName).append(": ").append(code->text);
    }
    return line;
}

void RepeatStep(Repeater& repeater) {
    toolkit::runGuarded("the timer's step", [&repeater] {
        // A call that began just before an action stopped (or restarted) the timer only gets the
        // lock after that action; it belongs to a run that is over and must show nothing.
        if (!repeater.isCallCurrent()) {
            return;
        }
        TimerStep(repeater);
    });
}

void TimerStep(Repeater& repeater) {
    if (state.remainingRegions.empty()) {
        repeater.stop();
        state.running = false;
    } else {
        ShowNextRegion();
    }
    ShowWhereTheWalkStands();
}

} // namespace palimbo
