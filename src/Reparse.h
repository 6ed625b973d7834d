// Reading the files again: Reparse, and Reload on save.
#pragma once

#include "io/SourceStream.h"
#include "sourcepane/annotations/SourceFile.h"
#include "sourcepane/pane/SourcePane.h"
#include "toolkit/Form.h"

#include <memory>
#include <string>
#include <vector>

namespace palimbo {

// Makes the pane of one file read ahead (see sourcepane::readFilesTogether: start-up may wait for
// a named pipe's writer, as any command-line tool would; a Reparse runs with the windows shown
// and must not freeze them waiting for one), dimmed as the others are, and writes what the read
// said to the typescript. Throws what reading it threw (io::OsError when the file could not be
// opened or read), having written nothing.
std::shared_ptr<sourcepane::SourcePane> CreatePane(sourcepane::ReadFile& file);

// The action of "reparse" and Ctrl+R: stops a run, reads every file again into a fresh pane in
// the old one's place (a file that cannot be read keeps its pane, and the typescript says so),
// and refills the browser from the union of their names, checked as at start-up.
void ReparseAction(toolkit::Form& form);

// From now on a save of any loaded file, or of an .editorconfig that may apply to one (see
// sourcepane::editorConfigFilesFor), reloads them all (see ReloadOnSave). Called again, it
// watches the files that apply now, keeping a change of one watched already that is still
// waiting for its quiet time.
void WatchLoadedFiles();

// The action of "watch": keeps the box's new state in the settings (the typescript says when it
// cannot) and watches the loaded files while it is on, or stops watching them.
void WatchAction(toolkit::Form& form);
// What a save of watched files (`changed`, the names as watched) does once they have been left
// alone for reloadQuietTime: says in the typescript which changed ("Reload on save: a.c
// changed"), then exactly what Reparse does, then back to where the author was: the procedure
// entered, when it is still in the union, picked again, and the region shown before, or the
// nearest earlier one still in the union, or else the first (the pick's); last, the files that
// apply now are watched. With uiLock held, on the GUI thread.
void ReloadOnSave(const std::vector<std::string>& changed);

} // namespace palimbo
