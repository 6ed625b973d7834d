// A procedure's region tags as the parse found them, kept once and shared by its line index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sourcepane {

// A region number as written after "@": 0 to 2147483647.
using RegionNumber = std::uint32_t;
inline constexpr RegionNumber largestRegionNumber = 2147483647;

// The region tags of one procedure, in file order: for each, the line it stands on (counted from
// the procedure's first line, 0) and its region. 8 bytes a tag while those lines fit in 32 bits,
// 16 bytes a tag once a tag stands further than that from the procedure's start; trimmed to its
// size when the parse is done (trim()). Not thread-safe while it is added to; immutable after.
class RegionTags {
public:
    // Adds a tag; its line may not come before the last one's. Amortised constant time; may throw
    // std::bad_alloc. Inline: a parse adds millions in a row.
    void add(std::size_t line, RegionNumber region) {
        if (wide_.empty() && line <= narrowLineLimit) [[likely]] {
            narrow_.push_back({static_cast<std::uint32_t>(line), region});
            return;
        }
        addWide(line, region);
    }
    // Keeps room for `count` tags in all: when it has less, it grows to `count` or to twice its
    // room, whichever is more, so calls with growing counts copy the list few times. May throw
    // std::bad_alloc.
    void reserve(std::size_t count);
    // Drops the tags from `index` on (below size()).
    void eraseFrom(std::size_t index);
    // Gives back the room kept for tags to come: the list then takes what its tags take.
    void trim();

    std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
    bool empty() const { return size() == 0; }
    std::size_t lineAt(std::size_t index) const {
        return wide_.empty() ? narrow_[index].line : static_cast<std::size_t>(wide_[index].line);
    }
    RegionNumber regionAt(std::size_t index) const {
        return wide_.empty() ? narrow_[index].region : wide_[index].region;
    }
    // The index of the first tag whose line is `line` or later (size() when none is).
    // Logarithmic in the tags.
    std::size_t firstAtOrAfter(std::size_t line) const;

private:
    static constexpr std::size_t narrowLineLimit = 0xFFFFFFFFu;

    void addWide(std::size_t line, RegionNumber region);

    struct Narrow {
        std::uint32_t line;
        RegionNumber region;
    };
    struct Wide {
        std::uint64_t line;
        RegionNumber region;
    };

    std::vector<Narrow> narrow_;
    std::vector<Wide> wide_; // every tag, once one needs it
};

} // namespace sourcepane
