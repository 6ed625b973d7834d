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

void ExportAction(toolkit::Form& form) {
    StopRunning();
    // The sources are taken now, so the page shows what the panes show while the dialog is up.
    auto views = std::make_shared<ViewList>(state.views);
    toolkit::askWhereToSave(
        form, {"Export the walk-through", SuggestedPageName(*views), "Web pages (*.html *.htm)"},
        [views](const std::optional<std::string>& path) {
            if (path) {
                ExportTo(*path, *views);
            }
        });
}

void ExportTo(const std::string& path, const ViewList& views) {
    const std::string page =
        pageexport::walkThroughPage(ExportedFilesOf(views), ProgramPageSettings());
    try {
        // Written on the GUI thread: a named pipe that nobody reads must not freeze the windows.
        io::replaceFile(path, page, io::Waiting::NeverWait);
    } catch (const io::OsError& error) {
        WriteToTypescript(
            Format("*** Error trying to write file %s: %s\n", {path, error.reason()}));
        return;
    }
    WriteToTypescript(Format("Exported the walk-through to %s\n", {path}));
}

} // namespace palimbo
