// The walk: Step and Back within a procedure, Home, End, Run and its pace, and where the walk
// stands (the presenter's view too).
#pragma once

#include "AppState.h"
#include "Repeater.h"

#include "sourcepane/annotations/StepPosition.h"
#include "toolkit/Form.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace palimbo {

// Every pane scrolls the region it shows to the middle of its view.
inline constexpr auto centreInView = sourcepane::ScrollMode::Centre;

// Stops a running walk-through; every action but Run begins with this.
void StopRunning();

// Shows the region at `index` of the union in every pane, and leaves the ones after it to
// come: the walk then stands where it would after stepping there from the start of a pass.
void ShowRegionAt(std::size_t index);

// Shows where the walk stands, in every pane's header and the controller's position line, and
// whether a run goes on, on the Run button, and tells Share live's viewers: after everything
// that may have changed either.
// From any thread with uiLock held: the controller's widgets follow on the GUI thread.
void ShowWhereTheWalkStands();

// The live channel's message saying where the walk stands now (pageexport::placeMessage), in
// the page data the viewers have. With uiLock held.
std::string WhereTheWalkStandsMessage();
// Tells Share live's viewers where the walk stands, when that has changed since they were last
// told; ShowWhereTheWalkStands does, so every move of the walk reaches them, on whatever thread
// (the Run's timer's too). Only hands the message to the share's thread: never waits for the
// network, touches no socket. Nothing while not sharing. With uiLock held.
void ShareWhereTheWalkStands();

void At(RegionNumber region, const ViewList& views);
// A Step within the procedure: refills remainingRegions from the whole union when it is empty,
// then shows its first region and drops it. Nothing with no procedure picked or no region. With
// uiLock held; neither stops a run nor shows where the walk stands (StepAction does both).
void StepWithinTheProcedure();
// Back within the procedure: shows the region shown before the current one in this pass and
// puts the current one back at the front of remainingRegions, so the next Step shows it again.
// At the first region of a pass, or with no region to show, nothing. With uiLock held, as above.
void BackWithinTheProcedure();
void RunAction(toolkit::Form& form);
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

// Where the walk stands: the region shown is the step-th of procedureRegions. It is the region
// just before the first remaining one; when every region remains (a Run has refilled the list
// and not shown the first yet) the panes still show the last one. Nothing when no procedure is
// picked or it has no regions. With uiLock held.
std::optional<sourcepane::StepPosition> CurrentStep();
// The caption of the region shown (see sourcepane::captionOf; the files in command-line order),
// or empty when there is none or no region is shown. With uiLock held.
std::string CurrentCaption();
// The captions of every step of the procedure picked, in step order, those without one left
// out: what the caption bar may show in a walk through it. With uiLock held.
std::vector<std::string> ProcedureCaptions();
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

// The region shown now (the step-th of procedureRegions), or nothing where CurrentStep says
// nothing. With uiLock held.
std::optional<RegionNumber> ShownRegion();

// The browser's cell of the procedure picked (its index in names), or nothing when none is.
// Logarithmic in the names, which are in byte order. With uiLock held.
std::optional<std::size_t> CurrentProcedureCell();
// The cell of the name a Step goes on to from where the walk stands: the next one's, while the
// walk goes on across procedures (AcrossProcedures::GoOn), nothing of the procedure remains to be
// shown (its last step is shown, or it has no regions) and another name follows it. Nothing
// otherwise: Step stays in the procedure. With uiLock held.
std::optional<std::size_t> CellStepGoesOnTo();
// The cell of the name Back goes back to: the previous one's, while the walk goes on across
// procedures, stands at the procedure's first step (or it has no regions) and a name comes before
// it. Nothing otherwise. With uiLock held.
std::optional<std::size_t> CellBackGoesTo();

// What the presenter's view says of the step shown: each file's note for it (see
// sourcepane::notesOf), one line each in command-line order, "quicksort.py: range() stops before
// hi"; or that there are none. With uiLock held.
std::string NotesLine();
// What the presenter's view says a Step shows next: "Next: step 3 of 5", the step's caption, and
// on a line of its own the first line of its code in the first file that has one
// (sourcepane::firstLineOfRegion), "quicksort.c: if (a[j] <= pivot) {"; at the last step "Next:
// Step starts over at step 1 of 5" with the same, or "Next: Step goes on to Quicksort, 4 of 5
// procedures". With uiLock held.
std::string NextLine();

} // namespace palimbo
