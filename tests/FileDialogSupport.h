// Answering the save dialog in the tests, as a user would: from inside the dialog's own loop.
#pragma once

#include <functional>
#include <string>

class QFileDialog;

namespace testsupport {

// The save dialog shown now, or null.
QFileDialog* shownFileDialog();

// Calls `respond` on the next file dialog shown, from inside its own event loop, and sets
// `uiLockWasFree` to whether uiLock could be taken while it was up; gives up when none is shown
// within 20 s. GUI thread.
void respondToNextFileDialog(std::function<void(QFileDialog&)> respond, bool& uiLockWasFree);

// Chooses `path` in `dialog` and presses its Save, as typing the name and Enter would.
void chooseInFileDialog(QFileDialog& dialog, const std::string& path);

// Chooses `path`, which exists already, and answers Yes when the dialog asks whether to replace
// it.
void chooseToReplaceInFileDialog(QFileDialog& dialog, const std::string& path);

} // namespace testsupport
