// The parsed form of an annotated source file: its procedures, their regions and shown lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sourcepane {

// A region number as written after "@": 0 to 2147483647.
using RegionNumber = std::uint32_t;
inline constexpr RegionNumber largestRegionNumber = 2147483647;

// Receives complaints about a file, one line at a time, each ending in "\n".
using ComplaintSink = std::function<void(std::string_view line)>;

// One line of an entered procedure as the pane shows it.
struct ShownLine {
    std::uint32_t lineNumber = 0;       // the line's number in the file, from 1
    std::string text;                   // the line's bytes with markers (and emptied comments) removed
    std::vector<RegionNumber> regions;  // regions this line belongs to, ascending, each once
    bool operator==(const ShownLine&) const = default;
};

// An annotated file: its bytes, kept whole, and a small index of its procedures and region tags.
// Immutable once parsed; safe to read from several threads.
class AnnotatedSource {
public:
    // Parses `bytes` in one pass. Complaints (see the README's annotation syntax) go to
    // `complain`, at most 100 per file plus one line saying how many more were left unsaid.
    // Never fails: whatever can be loaded is loaded.
    static AnnotatedSource parse(std::string bytes, const ComplaintSink& complain);

    AnnotatedSource() = default;

    // The procedure names in file order, each once (a second annotation of a name is ignored).
    std::vector<std::string> procedureNames() const;
    bool hasProcedure(std::string_view name) const;
    // The region numbers tagged in that procedure, in file order, duplicates kept; empty for a
    // name the file lacks.
    std::vector<RegionNumber> regionsOf(std::string_view name) const;
    // The lines shown when the procedure is entered, from its "@proc" line through its
    // "@endproc" line, with hidden lines left out. Costs time in proportion to the procedure's
    // size, not the file's. Empty for a name the file lacks.
    std::vector<ShownLine> shownLines(std::string_view name) const;

    const std::string& bytes() const { return bytes_; }

private:
    struct Procedure;
    std::string bytes_;
    std::vector<Procedure> procedures_; // defined in the .cpp; file order
};

} // namespace sourcepane
