// The union of several panes' procedure names and of a procedure's region numbers.
#include "NameSets.h"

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
    std::set<RegionNumber> distinct;
    for (const PaneModel* model : models) {
        for (const RegionNumber region : model->listRegions(name)) {
            distinct.insert(region);
        }
    }
    return {distinct.begin(), distinct.end()};
}

} // namespace sourcepane
