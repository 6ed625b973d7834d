// The union of several panes' procedure names and of a procedure's region numbers.
#include "NameSets.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

namespace sourcepane {

// std::string's ordering compares bytes as unsigned values, a proper prefix first: exactly the
// order the browser lists names in.
std::vector<std::string> unionOfNames(const std::vector<const PaneModel*>& models) {
    std::set<std::string> distinct;
    for (const PaneModel* model : models) {
        for (std::string& name : model->listNames()) {
            distinct.insert(std::move(name));
        }
    }
    return {distinct.begin(), distinct.end()};
}

std::vector<RegionNumber> unionOfRegions(const std::string& name,
                                         const std::vector<const PaneModel*>& models) {
    // Each pane's list is ascending already: merged in place, a procedure with a quarter of a
    // million regions costs a few milliseconds, where a set's node for each cost tens.
    std::vector<RegionNumber> distinct;
    for (const PaneModel* model : models) {
        const std::vector<RegionNumber> regions = model->listRegions(name);
        const auto middle = static_cast<std::ptrdiff_t>(distinct.size());
        distinct.insert(distinct.end(), regions.begin(), regions.end());
        std::inplace_merge(distinct.begin(), distinct.begin() + middle, distinct.end());
    }
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct;
}

} // namespace sourcepane
