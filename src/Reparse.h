// Reading the files again: Reparse, and Reload on save.
#pragma once

#include "io/SourceStream.h"
#include "sourcepane/pane/SourcePane.h"
#include "toolkit/Form.h"

#include <memory>
#include <string>

namespace palimbo {

// Makes the pane of one file, read from disk now, dimmed as the others are; `waiting` says
// whether opening a named pipe may wait for its writer. Throws io::OsError when the file cannot
// be opened or read.
std::shared_ptr<sourcepane::SourcePane> CreatePane(const std::string& fileName,
                                                   io::Waiting waiting);

// The action of "reparse" and Ctrl+R: stops a run, reads every file again into a fresh pane in
// the old one's place (a file that cannot be read keeps its pane, and the typescript says so),
// and refills the browser from the union of their names, checked as at start-up.
void ReparseAction(toolkit::Form& form);

// From now on a save of any loaded file reloads them all (see ReloadOnSave).
void WatchLoadedFiles();

// The action of "watch": keeps the box's new state in the settings (the typescript says when it
// cannot) and watches the loaded files while it is on, or stops watching them.
void WatchAction(toolkit::Form& form);
// What a save of a watched file does once it has been left alone for reloadQuietTime: exactly
// what Reparse does, then back to where the author was: the procedure entered, when it is still
// in the union, picked again, and the region shown before, or the nearest earlier one still in
// the union, or else the first (the pick's). With uiLock held, on the GUI thread.
void ReloadOnSave();

} // namespace palimbo
