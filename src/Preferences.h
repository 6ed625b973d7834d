// The preferences the program keeps between runs: each one's setting, default and range.
#pragma once

#include "liveshare/ShareSettings.h"
#include "toolkit/VerticalSplit.h"

#include <chrono>

namespace palimbo {

// The time between two regions of a Run: 400 ms unless the user chose another with [ and ],
// which halve and double it within these bounds.
inline constexpr std::chrono::milliseconds defaultRunPeriod{400};
inline constexpr std::chrono::milliseconds shortestRunPeriod{100};
inline constexpr std::chrono::milliseconds longestRunPeriod{6400};

// The Run's period the user chose last (setting "run/periodMilliseconds"); the default when none
// was kept, or when what was kept is not a whole number of milliseconds within the bounds.
// Costs a read of the settings file.
std::chrono::milliseconds ReadRunPeriod();

// Keeps `period` for the next runs. Throws toolkit::SettingsError, naming the file, when it
// cannot be kept. Costs a rewrite of the settings file.
void KeepRunPeriod(std::chrono::milliseconds period);

// How the views window arranges its panes (setting "views/arrangement": "stacked", "columns" or
// "grid"), chosen last with Ctrl+L; stacked when none was kept or what was kept is none of
// these. Costs a read of the settings file.
toolkit::Arrangement ReadArrangement();
// Keeps `arrangement` for the next runs. Throws toolkit::SettingsError, naming the file, when it
// cannot be kept. Costs a rewrite of the settings file.
void KeepArrangement(toolkit::Arrangement arrangement);

// The text size chosen last with Ctrl+=, Ctrl+- and Ctrl+0 (setting "views/zoomStep": points
// more or less than the desktop's size); 0 when none was kept or it is not a whole number
// between -100 and 100 (the zoom narrows it further). Costs a read of the settings file.
int ReadZoomStep();
// Keeps `step`; throws toolkit::SettingsError as KeepArrangement does.
void KeepZoomStep(int step);

// Whether the panes' text is fitted to their room (setting "views/fitText", 1 or 0), as chosen
// last with its key; off when nothing, or something else, was kept. Costs a read of the
// settings file.
bool ReadFitText();
// Keeps the choice; throws toolkit::SettingsError as KeepArrangement does.
void KeepFitText(bool fit);

// How long a loaded file must be left alone after a change before Reload on save reads it again:
// an editor's save is often several writes.
inline constexpr std::chrono::milliseconds reloadQuietTime{300};

// Whether Reload on save was on when the user last changed it (setting "files/reloadOnSave", 1
// or 0); off when nothing, or something else, was kept. Costs a read of the settings file.
bool ReadReloadOnSave();
// Keeps the choice for the next runs; throws toolkit::SettingsError as KeepRunPeriod does.
void KeepReloadOnSave(bool reload);

// What Step does at a procedure's last step, and Back at its first: stay in the procedure (start
// it over; nothing), or, for a lecture over several procedures, go on to the next name in the
// browser (back to the previous one). "Go on to the next procedure" chooses.
enum class AcrossProcedures { Stay, GoOn };

// Whether "Go on to the next procedure" was checked when the user last changed it (setting
// "walk/goOnToTheNextProcedure", 1 or 0); Stay when nothing, or something else, was kept. Costs
// a read of the settings file.
AcrossProcedures ReadAcrossProcedures();
// Keeps the choice for the next runs; throws toolkit::SettingsError as KeepRunPeriod does.
void KeepAcrossProcedures(AcrossProcedures across);

// Where and for how many Share live serves the walk-through (settings "share/port", a whole
// number from 1 to 65535, or 0 for any free one, "share/interface", an interface's name or one of
// its addresses, and "share/viewers", from 1 to 100000): the defaults, port 8484, every interface
// and 500 viewers, for what is not kept or out of bounds. The program never writes them; the user
// may. Costs a read of the settings file.
liveshare::ShareSettings ReadShareSettings();
inline constexpr std::size_t mostViewers = 100'000;

} // namespace palimbo
