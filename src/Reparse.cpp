// Reading the files again: Reparse, and Reload on save.
#include "Reparse.h"

#include "AppState.h"
#include "Messages.h"
#include "Preferences.h"
#include "Procedures.h"
#include "ShareLive.h"
#include "Walk.h"

#include "io/OsError.h"
#include "sourcepane/annotations/EditorConfig.h"
#include "sourcepane/annotations/SourceFile.h"

#include <algorithm>

namespace palimbo {

namespace {

constexpr int naturalPaneHeightInLines = 20;

AppState& state = State();

} // namespace

void WatchLoadedFiles() {
    if (!state.fileWatch) {
        state.fileWatch = std::make_unique<toolkit::FileWatch>(reloadQuietTime, ReloadOnSave);
    }
    // In command-line order (the views list the most recent file first), as the typescript
    // names the files that changed.
    std::vector<std::string> files;
    files.reserve(state.views.size());
    for (auto view = state.views.rbegin(); view != state.views.rend(); ++view) {
        files.push_back(view->name);
    }
    for (auto view = state.views.rbegin(); view != state.views.rend(); ++view) {
        for (std::string& config : sourcepane::editorConfigFilesFor(view->name)) {
            if (std::find(files.begin(), files.end(), config) == files.end()) {
                files.push_back(std::move(config));
            }
        }
    }
    state.fileWatch->watch(files);
}

std::shared_ptr<sourcepane::SourcePane> CreatePane(sourcepane::ReadFile& file) {
    if (file.failure) {
        std::rethrow_exception(file.failure);
    }
    for (const std::string& line : file.complaints) {
        WriteToTypescript(line);
    }
    std::shared_ptr<sourcepane::SourcePane> pane = sourcepane::SourcePane::create(
        std::move(*file.source), file.name, *state.typescript, sourcepane::PaneSetting::Desktop,
        naturalPaneHeightInLines, nullptr);
    pane->setDimming(state.dimming);
    return pane;
}

void ReparseAction(toolkit::Form& /*form*/) {
    StopRunning();
    std::vector<std::string> fileNames;
    fileNames.reserve(state.views.size());
    for (const auto& view : state.views) {
        fileNames.push_back(view.name);
    }
    // Read together, each on a thread of its own, before the first is told of.
    std::vector<sourcepane::ReadFile> files =
        sourcepane::readFilesTogether(fileNames, io::Waiting::NeverWait);
    for (std::size_t index = 0; index < state.views.size(); ++index) {
        View& view = state.views[index];
        WriteToTypescript(Format("Reloading file %s ...\n", {view.name}));
        try {
            auto pane = CreatePane(files[index]);
            toolkit::VerticalSplit* container = toolkit::parentOf(*view.pane);
            if (container == nullptr) {
                container = state.viewsWindow.get();
            }
            toolkit::replaceChild(*container, *view.pane, pane);
            view.pane = std::move(pane);
        } catch (const io::OsError&) {
            WriteToTypescript(Format("*** OSError.E on file %s\n", {view.name}));
        }
    }
    // Viewers get the new files before the pick below moves them on in them.
    ShareTheFilesReadAgain();
    // The browser offers every file's procedures again, checked as at start-up; a file's own list
    // alone would silently drop the procedures only the other files annotate.
    state.names = UnionOfNames(state.views);
    CheckNames(state.names, state.views);
    WarnOfNamesDifferingInCase(state.views);
    StuffBrowser(*state.controller, state.names);
    // The keys go back to the browser: a Reparse pressed with Space or a click leaves its button
    // with the focus, and the next Space would read every file again instead of stepping.
    state.controller->procedures.takeKeyboardFocus();
    // A refill that found names has picked one, and that pick stands.
    if (state.names.empty()) {
        state.remainingRegions.clear();
        state.currentProcedure.reset();
        state.procedureRegions.clear();
    }
    ShowWhereTheWalkStands();
    // The new panes share the room and take the fitted size as the old ones did.
    if (state.paneRoom) {
        state.paneRoom->requestUpdate();
    }
}

void WatchAction(toolkit::Form& /*form*/) {
    toolkit::Button& watch = *state.controller->watch;
    const bool reload = watch.isCheckedOnScreen();
    watch.setChecked(reload);
    if (reload) {
        WatchLoadedFiles();
    } else if (state.fileWatch) {
        state.fileWatch->stop();
    }
    KeepOrSayWhyNot("Whether to reload on save", [&] { KeepReloadOnSave(reload); });
}

namespace {

// Reparse, then back to the procedure and the region shown before, as far as they are still
// there.
void ReloadKeepingTheStep() {
    const std::optional<std::string> procedure = state.currentProcedure;
    const std::optional<RegionNumber> region = ShownRegion();
    ReparseAction(*state.controller->form);
    if (!procedure) {
        return;
    }
    const auto found = std::find(state.names.begin(), state.names.end(), *procedure);
    if (found == state.names.end()) {
        return; // gone from every file: Reparse's pick stands
    }
    // Reparse keeps the pick when the names stay as they were, the usual save: a second pick
    // of the same procedure would only enter and lay out every pane again.
    if (state.currentProcedure != procedure) {
        PickCell(static_cast<std::size_t>(found - state.names.begin()));
    }
    const std::vector<RegionNumber>& regions = state.procedureRegions;
    if (!region || regions.empty()) {
        return;
    }
    // The last region at or before the one shown; the pick has shown the first already.
    const auto after = std::upper_bound(regions.begin(), regions.end(), *region);
    if (after != regions.begin() && after - 1 != regions.begin()) {
        ShowRegionAt(static_cast<std::size_t>(after - 1 - regions.begin()));
        ShowWhereTheWalkStands();
    }
}

} // namespace

void ReloadOnSave(const std::vector<std::string>& changed) {
    std::string names;
    for (const std::string& name : changed) {
        names += (names.empty() ? "" : ", ") + name;
    }
    WriteToTypescript(Format("Reload on save: %s changed\n", {names}));
    ReloadKeepingTheStep();
    WatchLoadedFiles();
}

} // namespace palimbo
