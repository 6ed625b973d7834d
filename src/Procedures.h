// The procedures of every file together: their names checked, the browser, the pick.
#pragma once

#include "AppState.h"

#include "toolkit/Form.h"

#include <string>
#include <vector>

namespace palimbo {

// Every distinct procedure name of any pane, ascending in byte order (unsigned bytes, a proper
// prefix first). Asks each pane once.
NameList UnionOfNames(const ViewList& views);
// Every distinct region number that any pane lists for `name`, ascending.
std::vector<RegionNumber> UnionOfRegions(const std::string& name, const ViewList& views);
// True when some element of `list` is exactly equal to `text`.
bool TextListMember(const std::string& text, const NameList& list);
// Writes "procedure annotation NAME not in file FILE\n" to the typescript for every file and
// name the file lacks: files in `views` order, names in `names` order, all in one write (see
// sourcepane::missingProcedureLines, which palimbo-export --check writes too).
void CheckNames(const NameList& names, const ViewList& views);
// Writes one warning line to the typescript for each pair of procedure names of `views` that
// differ only in case, naming the files of each (see sourcepane::namesDifferingOnlyInCase):
// "warning: Swap (a.c) and swap (b.py) differ only in case\n".
void WarnOfNamesDifferingInCase(const ViewList& views);

// The action of "procedures". The form is the controller's; Pick reads its browser.
void PickAction(toolkit::Form& form);
// Which region a pick shows: the first, with the others left in remainingRegions, as a click on
// a name does; or the last, with nothing left, where Back comes into the procedure from the one
// after it.
enum class EnterAt { FirstRegion, LastRegion };
// Stops a run; enters the selected procedure in every pane and shows its first (or last) region
// there. No cell selected: nothing more.
void Pick(Controller& controller, EnterAt enterAt = EnterAt::FirstRegion);
// Selects cell `cell` of the browser alone (below the count of names) and picks it, as a click
// on it would.
void PickCell(std::size_t cell, EnterAt enterAt = EnterAt::FirstRegion);
void StuffBrowser(Controller& controller, const NameList& names);

} // namespace palimbo
