// Turning a shown line's bytes into the text a pane draws: UTF-8, tabs, visible control symbols.
#pragma once

#include "sourcepane/annotations/ProcedureLines.h"
#include "sourcepane/annotations/TabStops.h"

#include <QString>

#include <cstddef>
#include <string_view>

namespace sourcepane {

// Decodes one shown line for display: UTF-8, each byte that is not part of a valid sequence
// shown as U+FFFD (never dropped); tabs expanded to spaces up to the next multiple of
// `tabWidth` (see expandTabs: one column per code point); other control characters (NUL among
// them) shown as their visible symbols, U+2400 and on. Costs time in proportion to the line's
// length.
QString decodeShownLine(std::string_view bytes, int tabWidth = defaultTabWidth);

// Shown line `index` of `lines` as a pane draws and colours it: its text made and decoded with
// tab stops `tabWidth` apart. Costs time in proportion to the line's length.
QString shownText(const ProcedureLines& lines, std::size_t index, int tabWidth);

} // namespace sourcepane
