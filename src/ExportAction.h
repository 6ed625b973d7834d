// The export action: the walk-through the panes hold, saved as one web page.
#pragma once

#include "AppState.h"

#include "export/WalkThroughPage.h"
#include "toolkit/Form.h"

#include <string>
#include <vector>

namespace palimbo {

// The action of Ctrl+S and the "export" button: stops a run, takes what every pane holds now (the
// text start-up or the last Reparse read, not a fresh read), and asks where to save the page,
// suggesting the first file's name with ".html" in the current folder. Once the user has chosen,
// writes the walk-through there as one web page (the page palimbo-export writes), through a
// temporary file and a rename, and says in the typescript where it went, or why it could not be
// written (then nothing is left of it). Cancelling writes nothing.
void ExportAction(toolkit::Form& form);
// What the panes of `views` hold now, the files in command-line order, for a page.
std::vector<pageexport::ExportedFile> ExportedFilesOf(const ViewList& views);
// The settings of every page the program makes: its name and version, the language files.
pageexport::PageSettings ProgramPageSettings();

// Writes the page of what `views` hold to `path` and says so in the typescript, as ExportAction
// does once the user has chosen. With uiLock held.
void ExportTo(const std::string& path, const ViewList& views);

} // namespace palimbo
