// The procedures of every file together: their names checked, the browser, the pick.
#include "Procedures.h"

#include "AppState.h"
#include "Messages.h"
#include "Walk.h"

#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/annotations/NameSets.h"
#include "sourcepane/annotations/PrintableText.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace palimbo {

namespace {

AppState& state = State();

std::vector<const sourcepane::PaneModel*> ModelsOf(const ViewList& views) {
    std::vector<const sourcepane::PaneModel*> models;
    models.reserve(views.size());
    for (const auto& view : views) {
        models.push_back(&view.pane->model());
    }
    return models;
}

// A pick shares the views window by what the new procedure shows, whatever the user dragged
// the bars to for the one before, and fits its text again.
void ShareTheRoomAnew() {
    if (!state.paneRoom) {
        return;
    }
    state.viewsWindow->releaseHold();
    state.paneRoom->setCaptions(ProcedureCaptions());
    state.paneRoom->requestUpdate();
}

} // namespace

NameList UnionOfNames(const ViewList& views) {
    return sourcepane::unionOfNames(ModelsOf(views));
}

std::vector<RegionNumber> UnionOfRegions(const std::string& name, const ViewList& views) {
    return sourcepane::unionOfRegions(name, ModelsOf(views));
}

bool TextListMember(const std::string& text, const NameList& list) {
    for (const auto& element : list) {
        if (element == text) {
            return true;
        }
    }
    return false;
}

void CheckNames(const NameList& names, const ViewList& views) {
    std::vector<sourcepane::NamedSource> files;
    files.reserve(views.size());
    for (const auto& view : views) {
        files.push_back({view.name, &view.pane->model().source()});
    }
    // Every line in one write: the typescript takes them in one go.
    WriteToTypescript(sourcepane::missingProcedureLines(files, names));
}

void WarnOfNamesDifferingInCase(const ViewList& views) {
    for (const std::string& line :
         sourcepane::namesDifferingOnlyInCase(FilesInCommandLineOrder(views))) {
        WriteToTypescript(line);
    }
}

void PickAction(toolkit::Form& /*form*/) {
    Pick(*state.controller);
}

void Pick(Controller& controller, EnterAt enterAt) {
    const toolkit::ListBrowser& browser = controller.procedures;
    StopRunning();
    const auto selected = browser.firstSelected();
    // The browser mirrors names; a cell beyond it (a replacement layout that came with cells of
    // its own) names no procedure.
    if (!selected || static_cast<std::size_t>(*selected) >= state.names.size()) {
        ShowWhereTheWalkStands();
        return;
    }
    const std::string name = state.names[static_cast<std::size_t>(*selected)];
    for (const auto& view : state.views) {
        view.pane->clear();
        view.pane->enter(name, centreInView);
    }
    state.procedureRegions = UnionOfRegions(name, state.views);
    const auto& regions = state.procedureRegions;
    state.currentProcedure = name;
    state.remainingRegions.clear();
    // The first region is shown at once: a walk-through starts at its first step, and the first
    // Step goes on to the second. Back from the next procedure comes in at the last.
    if (!regions.empty()) {
        ShowRegionAt(enterAt == EnterAt::LastRegion ? regions.size() - 1 : 0);
    }
    ShowWhereTheWalkStands();
    ShareTheRoomAnew();
}

void PickCell(std::size_t cell, EnterAt enterAt) {
    state.controller->procedures.selectOnly(static_cast<int>(cell));
    Pick(*state.controller, enterAt);
}

void StuffBrowser(Controller& controller, const NameList& names) {
    toolkit::ListBrowser& browser = controller.procedures;
    const int oldCount = browser.count();
    int rememberedSelection = -1;
    const int newCount = static_cast<int>(names.size());
    if (const auto selected = browser.firstSelected()) {
        rememberedSelection = *selected;
    }
    // Shown printable; the name itself stays in names, which the pick reads by index.
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (const std::string& name : names) {
        shown.push_back(sourcepane::printable(name));
    }
    browser.replaceCells(std::move(shown));
    if (newCount == 0) {
        return;
    }
    const bool keepsPosition = newCount == oldCount && rememberedSelection != -1;
    browser.selectOnly(keepsPosition ? rememberedSelection : 0);
    Pick(controller);
}

} // namespace palimbo
