// The program's start-up: the controller built, the files loaded, the windows shown; and its end.
// Including it gives every action of the program (the walk, the procedures, the windows,
// Reparse, export, the bindings) and its one state.
#pragma once

#include "AppState.h"
#include "Bindings.h"
#include "ExportAction.h"
#include "Lecture.h"
#include "PresenterClock.h"
#include "Procedures.h"
#include "Reparse.h"
#include "Walk.h"
#include "Windows.h"

#include "toolkit/ActionGuard.h"

#include <string>
#include <vector>

namespace toolkit {
class Application;
}

namespace palimbo {

// Drops everything the state holds, stopping the timer first, so that no widget outlives the
// application object and no timer thread is left running at exit. Tests use it between cases.
void ReleaseState();

// The program's whole run: creates the repeater, runs Main, releases the state. Returns the exit
// status, which is 0 on every path. Should a library end the process with exit() meanwhile (Qt
// does, with status 1, when the display goes), a Run under way is stopped and the state is left
// whole to the process's end.
int ProgramEntry(toolkit::Application& application, int argc, char** argv);

// What StartUp left behind.
enum class StartUpOutcome { WindowsShown, Ended };

// The command line that Main reads: the arguments after the program name.
void SetFileArguments(std::vector<std::string> fileArguments);
// The application object, asked before windows are shown whether a display is there.
void SetApplication(toolkit::Application* application);

// Creates the repeater, stopped: first wait 0, and the period the user chose last (400 ms
// unless [ or ] changed it in an earlier run; see ReadRunPeriod).
void CreateRepeater();
// Main's steps up to and including showing both windows. Ended when the command line was wrong,
// no file loaded, or no display could be opened.
StartUpOutcome StartUp();
// StartUp, then waits until the controller window has been deleted.
void Main();

// What the program does when an action fails unexpectedly: it stops a run, so the timer does
// not fail again every period, and says what failed on standard error and in the typescript.
// Start-up gives it to the toolkit as the failure reporter. Called with uiLock held.
void ReportActionFailure(const toolkit::ActionFailure& failure);

} // namespace palimbo
