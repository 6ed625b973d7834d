// The export action: the walk-through the panes hold, saved as one web page.
#include "ExportAction.h"

#include "AppState.h"
#include "Messages.h"
#include "Version.h"
#include "Walk.h"

#include "io/OsError.h"
#include "io/ReplacingFile.h"
#include "sourcepane/syntax/Highlighter.h"
#include "toolkit/FileQuestion.h"

#include <filesystem>
#include <memory>

namespace palimbo {

namespace {

AppState& state = State();

// "quicksort.html" for "examples/quicksort.c": the page is offered where the user started.
std::string SuggestedPageName(const ViewList& views) {
    const std::filesystem::path first(views.back().name);
    return first.stem().string() + ".html";
}

} // namespace

std::vector<pageexport::ExportedFile> ExportedFilesOf(const ViewList& views) {
    std::vector<pageexport::ExportedFile> files;
    files.reserve(views.size());
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        files.push_back({view->name, view->pane->model().source(), view->pane->model().tabWidth()});
    }
    return files;
}

pageexport::PageSettings ProgramPageSettings() {
    pageexport::PageSettings settings;
    settings.generator = programAndVersion;
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    return settings;
}

namespace {

bool IsExportUnderWay() {
    return state.pageExport && state.pageExport->isRunning();
}

void SayAnExportIsUnderWay() {
    WriteToTypescript(Format("The walk-through is still being exported to %s; Export\u2026 again "
                             "once that has finished\n",
                             {state.pageExportPath}));
}

// The export's work, on its own thread: the page made from the copy of the files and written to
// `path`; what the typescript is to say of it comes back. Nothing is written once the export has
// been abandoned (the program ends), and a write that may wait for ever (a named pipe nobody
// reads yet) is left to itself, so the end of the program never waits for it.
toolkit::TaskOutcome WriteThePage(const std::string& path,
                                  std::vector<pageexport::ExportedFile>& files,
                                  pageexport::PageSettings& settings,
                                  toolkit::TaskControl& control) {
    settings.abandoned = [&control] { return control.isAbandoned(); };
    std::string page;
    try {
        page = pageexport::walkThroughPage(std::move(files), settings);
    } catch (const pageexport::PageAbandoned&) {
        return {};
    }
    if (control.isAbandoned() || (!io::isRegularFileTarget(path) && !control.mayBeLeftBehind())) {
        return {};
    }
    std::string said = Format("Exported the walk-through to %s\n", {path});
    try {
        // Off the GUI thread, the write may wait for a named pipe's reader as any writer does.
        io::replaceFile(path, page, io::Waiting::MayWait);
    } catch (const io::OsError& error) {
        said = Format("*** Error trying to write file %s: %s\n", {path, error.reason()});
    }
    return [said = std::move(said)] { WriteToTypescript(said); };
}

// Starts the export of `files` to `path` on a thread of its own.
void StartExport(const std::string& path, std::vector<pageexport::ExportedFile> files) {
    if (IsExportUnderWay()) {
        SayAnExportIsUnderWay();
        return;
    }
    WriteToTypescript(Format("Exporting the walk-through to %s ...\n", {path}));
    pageexport::PageSettings settings = ProgramPageSettings();
    state.pageExportPath = path;
    state.pageExport = std::make_unique<toolkit::BackgroundTask>(
        "the export to \"" + path + "\"",
        [path, files = std::move(files), settings](toolkit::TaskControl& control) mutable {
            return WriteThePage(path, files, settings, control);
        });
}

} // namespace

void ExportAction(toolkit::Form& form) {
    StopRunning();
    // The Run button and the position line say at once that the run has stopped, whatever the
    // dialog's answer.
    ShowWhereTheWalkStands();
    if (IsExportUnderWay()) {
        SayAnExportIsUnderWay();
        return;
    }
    // The sources are copied now, so the page shows what the panes show while the dialog is up,
    // and the export's thread reads nothing the program goes on changing.
    auto files =
        std::make_shared<std::vector<pageexport::ExportedFile>>(ExportedFilesOf(state.views));
    toolkit::askWhereToSave(
        form,
        {"Export the walk-through", SuggestedPageName(state.views), "Web pages (*.html *.htm)"},
        [files](const std::optional<std::string>& path) {
            if (path) {
                StartExport(*path, std::move(*files));
            }
        });
}

void ExportTo(const std::string& path, const ViewList& views) {
    StartExport(path, ExportedFilesOf(views));
}

void AbandonExport() {
    if (state.pageExport) {
        state.pageExport->abandon(exportPatienceAtExit);
    }
}

} // namespace palimbo
