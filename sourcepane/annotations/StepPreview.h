// What the presenter is shown of a step to come: the first line of its code.
#pragma once

#include "PaneModel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sourcepane {

// A line of one file's code, fit for a line of text beside other text.
struct FileLine {
    std::string fileName; // printable, as the pane's header names the file
    std::string text;     // printable, tabs expanded, without the blanks it starts with
    bool operator==(const FileLine&) const = default;
};

// The longest line text a preview gives, in bytes, before it is shortened with an ellipsis.
inline constexpr std::size_t previewLineBytes = 100;

// The first line of `region` that holds more than blanks, in the first of `models` (given in
// command-line order) whose entered procedure shows a line of that region; shortened to
// previewLineBytes (see shortenedCaption). Nothing when no model shows a line of it with more
// than blanks among the first few of the region. Costs a look-up in each model's region index
// until one is found, and the making of a few lines.
std::optional<FileLine> firstLineOfRegion(const std::vector<const PaneModel*>& models,
                                          RegionNumber region);

} // namespace sourcepane
