// The union of several panes' procedure names and of a procedure's region numbers.
#include "NameSets.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace sourcepane {

// std::string_view's ordering compares bytes as unsigned values, a proper prefix first: exactly
// the order the browser lists names in.
std::vector<std::string> unionOfNames(const std::vector<const AnnotatedSource*>& sources) {
    // Each file's names come sorted: merged in place, then each kept once and copied, so no name
    // is copied before it is known to be new and nothing is sorted again.
    std::vector<std::string_view> all;
    for (const AnnotatedSource* source : sources) {
        const auto middle = static_cast<std::ptrdiff_t>(all.size());
        all.reserve(all.size() + source->procedureCount());
        for (std::size_t index = 0; index < source->procedureCount(); ++index) {
            all.push_back(source->procedureNameInOrder(index));
        }
        std::inplace_merge(all.begin(), all.begin() + middle, all.end());
    }
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return {all.begin(), all.end()};
}

std::vector<std::string> unionOfNames(const std::vector<const PaneModel*>& models) {
    std::vector<const AnnotatedSource*> sources;
    sources.reserve(models.size());
    for (const PaneModel* model : models) {
        sources.push_back(&model->source());
    }
    return unionOfNames(sources);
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
