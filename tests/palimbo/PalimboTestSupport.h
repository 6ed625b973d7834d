// Helpers shared by the main module's tests: fixture paths, an in-process start-up, a subprocess.
#pragma once

#include "src/Palimbo.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace palimbo::testing {

// The path of a file under tests/fixtures.
std::string Fixture(const std::string& relativePath);

// Runs start-up in this process on `arguments`, with PALIMBO set to `layoutDirectory` (unset
// when empty). Any state of an earlier start-up is released first.
StartUpOutcome StartUpWith(const std::vector<std::string>& arguments,
                           const std::string& layoutDirectory = "");

// The C text of procedure Long, `count` lines tagged with 50 regions in turn: long enough, at
// some thousands of lines, to take a while to colour and to make a page of.
std::string LongProcedure(int count);

// The browser's cells after start-up on the walk fixtures walk/first.c and walk/second.py: Empty
// has no regions, Pair 1, 2, 4, Single 7 and Walk 3, 5, 9.
enum WalkFixtureCell { EmptyCell = 0, PairCell = 1, SingleCell = 2, WalkCell = 3 };

// Removes the test binary's own settings file, so that a test starts, or leaves, with no
// preference kept.
void ForgetSettings();

// The typescript's whole text so far.
std::string TypescriptText();

// Runs the event loop, without uiLock, until the typescript says past `before` (an index into
// its text) how an export ended ("Exported the walk-through to ..." or "*** Error trying to write
// file ..."), at most 30 s; returns what it gained past `before`.
std::string TypescriptOnceExported(std::size_t before);

// The procedure a pane has entered, or "" when none.
std::string Entered(const View& view);

// Runs `action` the way the toolkit runs an action: on this (the GUI) thread, with uiLock held.
void RunLocked(void (*action)(toolkit::Form&));

// Makes `window` the active window and sends it a key press and release, as the keyboard does.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

// The result of running the real palimbo program.
struct ProgramRun {
    int exitStatus = -1;
    int terminatingSignal = 0; // the signal that ended it, or 0
    std::string standardError;
};

// Runs the palimbo binary with `arguments` on the offscreen platform and waits for it to end
// (killing it after `timeoutMilliseconds`). `environment` entries are NAME=VALUE,
// or a bare NAME to remove that variable.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {},
                      int timeoutMilliseconds = 30000);

} // namespace palimbo::testing

namespace palimbo::testing {

// A View whose pane holds `text`, read from a temporary file named `name`.
View ViewOf(const std::string& name, const std::string& text);

// The view list for several files, given in command-line order (the list is most recent first).
ViewList ViewsOf(const std::vector<std::pair<std::string, std::string>>& filesInCommandLineOrder);

} // namespace palimbo::testing
