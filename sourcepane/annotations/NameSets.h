// The procedures and regions of several panes together: what the browser lists and Step walks.
#pragma once

#include "PaneModel.h"

#include <string>
#include <vector>

namespace sourcepane {

// Every distinct procedure name of any of the parses, ascending in byte order (bytes compared as
// unsigned values, a proper prefix first): the order the procedure browser lists them in. Merges
// each parse's sorted names in: no sort, and each name copied once.
std::vector<std::string> unionOfNames(const std::vector<const AnnotatedSource*>& sources);
// The same for the models' parses.
std::vector<std::string> unionOfNames(const std::vector<const PaneModel*>& models);
// Every distinct region number that any of the models lists for `name`, ascending: the steps of
// that procedure's walk-through, in order.
std::vector<RegionNumber> unionOfRegions(const std::string& name,
                                         const std::vector<const PaneModel*>& models);

} // namespace sourcepane
