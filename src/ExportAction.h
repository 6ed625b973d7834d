// The export action: the walk-through the panes hold, saved as one web page.
#pragma once

#include "AppState.h"

#include "export/WalkThroughPage.h"
#include "toolkit/Form.h"

#include <chrono>
#include <string>
#include <vector>

namespace palimbo {

// The action of Ctrl+S and the "export" button: stops a run (and shows that it has), takes a
// copy of what every pane holds now (the text start-up or the last Reparse read, not a fresh
// read), and asks where to save the page, suggesting the first file's name with ".html" in the
// current folder. Once the user has chosen, says "Exporting the walk-through to PATH ..." in the
// typescript and makes and writes the page (the page palimbo-export writes; see
// io::replaceFile) on a thread of its own, so the windows go on answering; when it is written,
// the typescript says where it went, or why it could not be written (then nothing is left of
// it). Cancelling writes nothing. While an export is under way, a second one is not asked for:
// the typescript says that one is under way.
void ExportAction(toolkit::Form& form);
// What the panes of `views` hold now, the files in command-line order, for a page.
std::vector<pageexport::ExportedFile> ExportedFilesOf(const ViewList& views);
// The settings of every page the program makes: its name and version, the language files.
pageexport::PageSettings ProgramPageSettings();

// Starts the export of what `views` hold to `path`, as ExportAction does once the user has
// chosen. With uiLock held, on the GUI thread.
void ExportTo(const std::string& path, const ViewList& views);
// How long the end of the program waits for an export under way to stop: the making of a page
// stops within a line, a regular file being written is written whole; a write that may wait for
// ever (a named pipe nobody reads) is not waited for.
inline constexpr std::chrono::milliseconds exportPatienceAtExit{10000};
// Gives up an export under way, if any: nothing more is written, and nothing said of it. Waits,
// at most exportPatienceAtExit, until its thread uses nothing the end of the program takes
// away. With or without uiLock.
void AbandonExport();

} // namespace palimbo
