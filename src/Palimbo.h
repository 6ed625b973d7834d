// The main module: the program's single state and the procedures that start it and walk it.
#pragma once

#include "Controller.h"
#include "Preferences.h"
#include "Writer.h"

#include "sourcepane/annotations/StepPosition.h"
#include "sourcepane/pane/CaptionBar.h"
#include "sourcepane/pane/SourcePane.h"
#include "toolkit/ActionGuard.h"
#include "toolkit/AreaWithBar.h"
#include "toolkit/AutoRepeat.h"
#include "toolkit/FileWatch.h"
#include "toolkit/Form.h"
#include "toolkit/VerticalSplit.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {
class Application;
}

namespace palimbo {

using sourcepane::RegionNumber;
using NameList = std::vector<std::string>;
using RegionList = std::deque<RegionNumber>;

// One loaded file: its name exactly as typed on the command line, and its pane.
struct View {
    std::string name;
    std::shared_ptr<sourcepane::SourcePane> pane;
};
using ViewList = std::vector<View>; // most recently loaded file first

// The timer that walks the regions during Run: its step is RepeatStep.
class Repeater : public toolkit::AutoRepeat {
public:
    ~Repeater() override;

protected:
    void repeat() override;
};

// Everything the program makes. Created empty before program entry and never destroyed, so that
// an exit() from a library finds it whole; emptied by ReleaseState on every other way out. After
// start-up, every read and write happens under toolkit::uiLock().
//
// The walk-through is (currentProcedure, procedureRegions, remainingRegions, running) and
// nothing else: the step shown is the region just before the first remaining one in
// procedureRegions (see CurrentStep).
struct AppState {
    NameList names;                              // the procedure names in browser order
    RegionList remainingRegions;                 // regions still to show, ascending
    ViewList views;                              // most recently loaded file first
    bool running = false;                        // true while the repeater is started
    std::optional<std::string> currentProcedure; // the procedure last picked, or none
    // The union of currentProcedure's regions over views, ascending; set with it by a pick and
    // emptied with it. The panes change only by a Reparse, which picks again.
    std::vector<RegionNumber> procedureRegions;
    std::chrono::milliseconds runPeriod = defaultRunPeriod; // the repeater's period
    // Whether every pane dims the lines outside the region shown (Ctrl+D); panes a Reparse makes
    // take it too. For this run only.
    sourcepane::Dimming dimming = sourcepane::Dimming::None;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<ControllerZoom> controllerZoom; // the controller's text follows the zoom
    std::unique_ptr<Writer> typescript;
    std::unique_ptr<toolkit::VerticalSplit> viewsWindow; // the panes, stacked
    std::unique_ptr<sourcepane::CaptionBar> captionBar;  // the shown step's caption
    // The views window itself: viewsWindow with captionBar below it.
    std::unique_ptr<toolkit::AreaWithBar> viewsFrame;
    std::unique_ptr<Repeater> repeater;
    // Watches the loaded files while "Reload on save" is on; null until it is first turned on.
    std::unique_ptr<toolkit::FileWatch> fileWatch;
};

// The program's state: one for the whole process, never destroyed.
AppState& State();

// Drops everything the state holds, stopping the timer first, so that no widget outlives the
// application object and no timer thread is left running at exit. Tests use it between cases.
void ReleaseState();

// --- Start-up ---------------------------------------------------------------------------------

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

// --- Name and region sets ---------------------------------------------------------------------

// Every distinct procedure name of any pane, ascending in byte order (unsigned bytes, a proper
// prefix first). Asks each pane once.
NameList UnionOfNames(const ViewList& views);
// Every distinct region number that any pane lists for `name`, ascending.
std::vector<RegionNumber> UnionOfRegions(const std::string& name, const ViewList& views);
// True when some element of `list` is exactly equal to `text`.
bool TextListMember(const std::string& text, const NameList& list);
// Writes "procedure annotation NAME not in file FILE\n" to the typescript for every file and
// name the file lacks: files in `views` order, names in `names` order.
void CheckNames(const NameList& names, const ViewList& views);
// Writes one warning line to the typescript for each pair of procedure names of `views` that
// differ only in case, naming the files of each (see sourcepane::namesDifferingOnlyInCase):
// "warning: Swap (a.c) and swap (b.py) differ only in case\n".
void WarnOfNamesDifferingInCase(const ViewList& views);

// --- Browser and picking ----------------------------------------------------------------------

// The action of "procedures". The form is the controller's; Pick reads its browser.
void PickAction(toolkit::Form& form);
// Stops a run; enters the selected procedure in every pane and shows its first region there,
// leaving the others in remainingRegions. No cell selected: nothing more.
void Pick(Controller& controller);
void StuffBrowser(Controller& controller, const NameList& names);

// --- Stepping and running ---------------------------------------------------------------------

void At(RegionNumber region, const ViewList& views);
void StepAction(toolkit::Form& form);
void RunAction(toolkit::Form& form);
// Back, the action of "back" and of its keys: stops a run, then shows the region shown before
// the current one in this pass and puts the current one back at the front of
// remainingRegions, so the next Step shows it again. At the first region of a pass, or with
// no region to show, nothing more.
void BackAction(toolkit::Form& form);
// The keys Home and End: stop a run, then show the procedure's first region (as a pick would,
// without entering it afresh) or its last (nothing remains then, so the next Step starts
// over). Nothing more without a region to show.
void HomeAction(toolkit::Form& form);
void EndAction(toolkit::Form& form);

// What [ and ] do to the Run's period: halve it or double it, within 100 ms and 6.4 s.
enum class SpeedChange { Faster, Slower };
// Changes the period, also of a run under way (its next region comes the new period after the
// last), keeps it in the user's settings and shows it. A period that cannot be kept is still
// used; the typescript says why it is not kept. Does not stop a run. With uiLock held.
void ChangeRunSpeed(SpeedChange change);

// Ctrl+D: every pane dims the lines outside the region shown, or stops dimming them. Changes
// nothing of the walk and does not stop a run. With uiLock held.
void ToggleDimming();

// Where the walk stands: the region shown is the step-th of procedureRegions. It is the region
// just before the first remaining one; when every region remains (a Run has refilled the list
// and not shown the first yet) the panes still show the last one. Nothing when no procedure is
// picked or it has no regions. With uiLock held.
std::optional<sourcepane::StepPosition> CurrentStep();
// The caption of the region shown (see sourcepane::captionOf; the files in command-line order),
// or empty when there is none or no region is shown. With uiLock held.
std::string CurrentCaption();
// What the controller's position line says: the step ("step 3 of 7", see describeStep), or that
// the procedure has no regions, then the step's caption shortened to positionCaptionBytes, and
// while a run goes on "running, 0.8 s a step"; parts apart by " — ". Empty with nothing picked
// and no run. With uiLock held.
std::string PositionLine();
inline constexpr std::size_t positionCaptionBytes = 60;
// The timer's step: runs, through the guard every action runs through (so under uiLock), nothing
// for a call from a run that has been stopped since, and otherwise TimerStep.
void RepeatStep(Repeater& repeater);
// One timer step of a current run, with uiLock held: shows the next region, or ends the run when
// none is left.
void TimerStep(Repeater& repeater);

// --- Windows ---------------------------------------------------------------------------------

// Ctrl+L: arranges the panes the next way (stacked, columns, and for three or four panes a grid)
// and keeps it for the next start. One that cannot be kept is still used; the typescript says
// why. With uiLock held.
void ArrangePanes();
// Ctrl+=, Ctrl+- and Ctrl+0: the text of the panes and of the controller's list and typescript
// one point larger, one smaller, or the desktop's size; kept for the next start, or the
// typescript says why not. With uiLock held.
enum class ZoomChange { Larger, Smaller, Usual };
void ChangeZoom(ZoomChange change);

// --- Reparse and exit -------------------------------------------------------------------------

void ReparseAction(toolkit::Form& form);
void ExitAction(toolkit::Form& form);

// --- Reload on save ---------------------------------------------------------------------------

// The action of "watch": keeps the box's new state in the settings (the typescript says when it
// cannot) and watches the loaded files while it is on, or stops watching them.
void WatchAction(toolkit::Form& form);
// What a save of a watched file does once it has been left alone for reloadQuietTime: exactly
// what Reparse does, then back to where the author was: the procedure entered, when it is still
// in the union, picked again, and the region shown before, or the nearest earlier one still in
// the union, or else the first (the pick's). With uiLock held, on the GUI thread.
void ReloadOnSave();

// --- Export -------------------------------------------------------------------------------------

// The action of Ctrl+S and the "export" button: stops a run, takes what every pane holds now (the
// text start-up or the last Reparse read, not a fresh read), and asks where to save the page,
// suggesting the first file's name with ".html" in the current folder. Once the user has chosen,
// writes the walk-through there as one web page (the page palimbo-export writes), through a
// temporary file and a rename, and says in the typescript where it went, or why it could not be
// written (then nothing is left of it). Cancelling writes nothing.
void ExportAction(toolkit::Form& form);
// Writes the page of what `views` hold to `path` and says so in the typescript, as ExportAction
// does once the user has chosen. With uiLock held.
void ExportTo(const std::string& path, const ViewList& views);

// --- Failures -----------------------------------------------------------------------------------

// What the program does when an action fails unexpectedly: it stops a run, so the timer does
// not fail again every period, and says what failed on standard error and in the typescript.
// Start-up gives it to the toolkit as the failure reporter. Called with uiLock held.
void ReportActionFailure(const toolkit::ActionFailure& failure);

} // namespace palimbo
