// A procedure's region tags: 32-bit lines until one needs more.
#include "RegionTags.h"

#include <algorithm>
#include <limits>

namespace sourcepane {

// Tags sit in one of two lists, and an empty wide_ means narrow_ holds them. The first line number
// past 32 bits moves them all to wide_, and the other methods choose their list by that same test.
void RegionTags::addWide(std::size_t line, RegionNumber region) {
    if (wide_.empty()) {
        // A procedure of more than four billion lines: every tag takes the wide form from here.
        wide_.reserve(narrow_.size() + 1);
        // The room is already reserved, so no push_back here can throw and leave wide_ half
        // filled, hiding the tags still in narrow_.
        for (const Narrow& tag : narrow_) {
            wide_.push_back({tag.line, tag.region});
        }
        narrow_ = {};
    }
    wide_.push_back({line, region});
}

namespace {

template <typename List> void keepRoomFor(List& list, std::size_t count) {
    if (list.capacity() < count) {
        // With room for 100, asking for 101 gives at least 200, and asking for 500 at least 500.
        list.reserve(std::max(count, 2 * list.capacity()));
    }
}

} // namespace

void RegionTags::reserve(std::size_t count) {
    if (wide_.empty()) {
        keepRoomFor(narrow_, count);
    } else {
        keepRoomFor(wide_, count);
    }
}

void RegionTags::eraseFrom(std::size_t index) {
    if (wide_.empty()) {
        narrow_.erase(narrow_.begin() + static_cast<std::ptrdiff_t>(index), narrow_.end());
    } else {
        // Erasing from 0 empties wide_, so the list counts as narrow again, with narrow_ already
        // empty.
        wide_.erase(wide_.begin() + static_cast<std::ptrdiff_t>(index), wide_.end());
    }
}

void RegionTags::trim() {
    narrow_.shrink_to_fit();
    wide_.shrink_to_fit();
}

std::size_t RegionTags::firstAtOrAfter(std::size_t line) const {
    if (wide_.empty()) {
        return static_cast<std::size_t>(std::lower_bound(narrow_.begin(), narrow_.end(), line,
                                                         [](const Narrow& tag, std::size_t wanted) {
                                                             return tag.line < wanted;
                                                         }) -
                                        narrow_.begin());
    }
    return static_cast<std::size_t>(
        std::lower_bound(wide_.begin(), wide_.end(), line,
                         [](const Wide& tag, std::size_t wanted) { return tag.line < wanted; }) -
        wide_.begin());
}

} // namespace sourcepane
