// Step and Back across procedures, the picks of the next and previous name, and the box.
#include "Lecture.h"

#include "AppState.h"
#include "Messages.h"
#include "Preferences.h"
#include "Procedures.h"
#include "Walk.h"

namespace palimbo {

namespace {

AppState& state = State();

} // namespace

void StepAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (const std::optional<std::size_t> cell = CellStepGoesOnTo()) {
        PickCell(*cell);
        return;
    }
    StepWithinTheProcedure();
    ShowWhereTheWalkStands();
}

void BackAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (const std::optional<std::size_t> cell = CellBackGoesTo()) {
        // Coming back into a procedure is coming back to where its walk ended.
        PickCell(*cell, EnterAt::LastRegion);
        return;
    }
    BackWithinTheProcedure();
    ShowWhereTheWalkStands();
}

void PickNextAction(toolkit::Form& /*form*/) {
    StopRunning();
    const std::optional<std::size_t> cell = CurrentProcedureCell();
    const std::size_t next = cell ? *cell + 1 : 0;
    if (next < state.names.size()) {
        PickCell(next);
        return;
    }
    ShowWhereTheWalkStands();
}

void PickPreviousAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (const std::optional<std::size_t> cell = CurrentProcedureCell(); cell && *cell > 0) {
        PickCell(*cell - 1);
        return;
    }
    ShowWhereTheWalkStands();
}

void GoOnAction(toolkit::Form& /*form*/) {
    toolkit::Button& box = *state.controller->goOn;
    const bool checked = box.isCheckedOnScreen();
    box.setChecked(checked);
    state.acrossProcedures = checked ? AcrossProcedures::GoOn : AcrossProcedures::Stay;
    ShowWhereTheWalkStands();
    KeepOrSayWhyNot("Whether to go on to the next procedure",
                    [&] { KeepAcrossProcedures(state.acrossProcedures); });
}

} // namespace palimbo
