// Step and Back as the controls and keys run them, which in a lecture go on from one procedure
// to the next; the picks of the next and previous name; the box that chooses.
#pragma once

#include "toolkit/Form.h"

namespace palimbo {

// Step, the action of "step" and of its keys: stops a run, then, where the walk goes on across
// procedures and nothing of this one is left to show (see CellStepGoesOnTo), picks the next name
// in the browser, which shows its first region; otherwise steps within the procedure (after the
// last region, the first again). Nothing more with no procedure picked.
void StepAction(toolkit::Form& form);
// Back, the action of "back" and of its keys: stops a run, then, where the walk goes on across
// procedures and stands at the first step (see CellBackGoesTo), picks the previous name and
// shows its last region; otherwise goes back within the procedure (at its first region,
// nothing).
void BackAction(toolkit::Form& form);

// Ctrl+Page Down and Ctrl+Page Up, whether the walk goes on across procedures or not: stop a run
// and pick the next name in the browser (the first when none is picked), or the previous one;
// it shows its first region. At the end of the list in that direction, nothing more.
void PickNextAction(toolkit::Form& form);
void PickPreviousAction(toolkit::Form& form);

// The action of "goOn", "Go on to the next procedure": the walk goes on across procedures while
// it is checked, and stays in each otherwise; the choice is shown at once and kept for the next
// time, or the typescript says why it cannot be.
void GoOnAction(toolkit::Form& form);

} // namespace palimbo
