// Turning a shown line's bytes into the text a pane draws: UTF-8, tabs, visible control symbols.
#pragma once

#include "TabStops.h"

#include <QString>

#include <string_view>

namespace sourcepane {

// Decodes one shown line for display: UTF-8, each byte that is not part of a valid sequence
// shown as U+FFFD (never dropped); tabs expanded to spaces up to the next multiple of
// `tabWidth` (see expandTabs: one column per code point); other control characters (NUL among
// them) shown as their visible symbols, U+2400 and on. Costs time in proportion to the line's
// length.
QString decodeShownLine(std::string_view bytes, int tabWidth = defaultTabWidth);

} // namespace sourcepane
