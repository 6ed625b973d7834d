// Asking the user where to save a file, from an action, without holding uiLock meanwhile.
#pragma once

#include "Element.h"

#include <functional>
#include <optional>
#include <string>

namespace toolkit {

// What the save dialog asks.
struct SaveQuestion {
    std::string title;         // the dialog's title: "Export the walk-through"
    std::string suggestedPath; // the name (and folder) offered first
    std::string nameFilter;    // Qt's form: "Web pages (*.html *.htm)"
};

// Receives the path the user chose, or nothing when they cancelled. Runs on the GUI thread
// through runGuarded, so with uiLock held and its failures reported.
using SaveAnswer = std::function<void(const std::optional<std::string>& path)>;

// Asks `question` in a modal save dialog over `parent`'s window once the running action has
// returned (so once it has let go of uiLock: the dialog runs an event loop, in which the panes'
// queued redraws take the lock), then hands the answer to `answer`. The dialog is Qt's own, not
// the desktop's, so it is the same everywhere and assistive technology reads it; it asks before
// replacing a file that exists. Once it has gone, `parent`'s window is active again. Nothing
// happens when `parent`'s widget is gone by then. Call on the GUI thread; returns at once.
void askWhereToSave(const Element& parent, SaveQuestion question, SaveAnswer answer);

} // namespace toolkit
