// An entered procedure's shown lines, indexed once so that any of them is made when it is asked
// for.
#pragma once

#include "RegionTags.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sourcepane {

// The longest shown line text, in bytes, before the cut mark.
inline constexpr std::size_t shownLineCutBytes = 10000;
// Appended to a cut line: a space and U+2026 HORIZONTAL ELLIPSIS in UTF-8.
inline constexpr std::string_view shownLineCutMark = " \xE2\x80\xA6";

// Cuts `text` when it is longer than shownLineCutBytes, at a UTF-8 character boundary at or
// before that length, and appends shownLineCutMark; leaves shorter text alone.
void cutIfTooLong(std::string& text);

// One line of an entered procedure as the pane shows it.
struct ShownLine {
    std::uint32_t lineNumber = 0; // the line's number in the file, from 1
    std::string text;             // the line's bytes with markers (and emptied comments) removed
    std::vector<RegionNumber> regions; // regions this line belongs to, ascending, each once
    // Nonzero for the one line that stands for lines left out by "@hide" ... "@endhide": how many
    // it stands for. Its text is then leftOutText(linesLeftOut), its lineNumber the first of them,
    // and it belongs to no region.
    std::uint32_t linesLeftOut = 0;
    bool operator==(const ShownLine&) const = default;
};

// What the line that stands for `count` lines left out shows, "⋯ 20 lines" ("⋯ 1 line" for one),
// and what screen readers are told of it, "20 lines left out". In UTF-8.
std::string leftOutText(std::uint32_t count);
std::string leftOutDescription(std::uint32_t count);

// Lines first to last of the file (from 1, both included) that "@hide" ... "@endhide" leave out.
struct LeftOutLines {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const LeftOutLines&) const = default;
};

// Shown lines [begin, end), by their index among a procedure's shown lines.
struct ShownLineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool contains(std::size_t index) const { return index >= begin && index < end; }
    bool operator==(const ShownLineRange&) const = default;
};

// Every index of `ranges`, one by one, ascending when they are: for tests and front ends that
// list each line. Costs time in proportion to the lines.
std::vector<std::size_t> indicesOf(std::span<const ShownLineRange> ranges);

// Runs of consecutive file line numbers, [first, last] each: how a header names lines.
struct LineNumberRun {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const LineNumberRun&) const = default;
};

// How a procedure's text is split into lines and how its lines are shown (see AnnotatedSource.h
// for the rules): a line that held marks shows its text without them, and is hidden when
// nothing is left; its tags go to the next shown line that is not one standing for lines left
// out.
struct LineRules {
    // The file holds a "\r": lines end at "\r\n", "\n" or a lone "\r". Otherwise at "\n" alone,
    // which is quicker to find.
    bool carriageReturns = false;
    // The file holds a bidirectional control: every shown line is searched for one to make it
    // visible, not only the lines that held marks.
    bool bidirectionalControls = false;
};

// The shown lines of one procedure, indexed by one pass over its bytes: where each line starts,
// which lines hold marks and which of them are hidden, and for each region the ranges of shown
// lines it covers. No line's text is kept: line() makes it from the procedure's bytes when asked,
// nor are the tags copied: the index shares the parse's. So an index costs about 4 bytes a line
// (8 for a procedure of 4 GiB or more) and 16 bytes for each range of a region's lines, whatever
// the lines hold. Immutable once made; safe to read from several threads at once.
class ProcedureLines {
public:
    // No lines.
    ProcedureLines() = default;

    // Indexes the procedure `text` (whole lines, from the start of its first line, as
    // AnnotatedSource::procedureText gives them), whose first line is line `firstLine` of the
    // file and whose tags are `tags` (never null; in file order, every one inside the procedure
    // and none in lines left out), which the index keeps. Each of `leftOut` (ascending, apart, cut
    // to the procedure's lines) is shown as one line that says how many lines it leaves out.
    // `owner` keeps the bytes of `text` alive as long as the index, or is null when the caller
    // does. One pass over the bytes: about 5 ms for a procedure of 100 MB, which is read on up to
    // 8 helper threads (see HelperThreads.h) when it is large; then one look at each line that
    // holds a mark, and two passes over the tags, which put each region's lines in a bucket of
    // its own in line order (nothing is sorted but the region numbers). Memory: see above.
    static ProcedureLines index(std::string_view text, std::shared_ptr<const void> owner,
                                std::size_t firstLine, std::shared_ptr<const RegionTags> tags,
                                std::span<const LeftOutLines> leftOut, LineRules rules);

    // The number of shown lines.
    std::size_t size() const { return lineStarts_.size() - hiddenLineCount_; }
    bool empty() const { return size() == 0; }

    // Shown line `index` (below size()), made now: its number, its text with the marks taken out
    // (bidirectional controls made visible, cut when longer than shownLineCutBytes) and its
    // regions. Costs time in proportion to the line's length, and a logarithm of the hidden lines
    // and of the tags.
    ShownLine line(std::size_t index) const;
    // Its text alone, made the same way.
    std::string text(std::size_t index) const;
    // How many lines shown line `index` stands for when it stands for lines left out, else 0.
    // Logarithmic in the blocks of lines left out.
    std::uint32_t linesLeftOutAt(std::size_t index) const;
    // Every shown line, made now: for tests and for front ends that show a procedure whole.
    // Costs time and memory in proportion to the procedure.
    std::vector<ShownLine> all() const;

    // The file's number of shown line `index`; logarithmic in the hidden lines.
    std::uint32_t lineNumber(std::size_t index) const;
    // The file's number of the last shown line, 0 when there is none.
    std::uint32_t lastLineNumber() const;
    // The length in bytes of the longest line of the procedure (a hint of the widest shown line,
    // which is no longer once its marks are taken out), at most shownLineCutBytes and the cut
    // mark.
    std::size_t longestLineBytes() const { return longestLineBytes_; }

    // The regions tagged in the procedure, ascending, each once: those of its shown lines and
    // those of hidden lines at its end, which no shown line takes.
    std::span<const RegionNumber> regions() const { return regionNumbers_; }
    // The shown lines of `region`: ascending ranges with a gap between each two, empty when the
    // procedure has no shown line in that region. Logarithmic in the procedure's regions.
    std::span<const ShownLineRange> linesOfRegion(RegionNumber region) const;
    // How many shown lines `region` has: the sizes of linesOfRegion(region) together, counted
    // when the index was made. Logarithmic in the procedure's regions.
    std::size_t shownLineCountOf(RegionNumber region) const;
    // The file's line numbers of `ranges` (ascending shown lines) as runs of consecutive
    // numbers, the first `mostRuns` of them: "lines 12–14, 20" is {12, 14}, {20, 20}. Costs time
    // in proportion to the runs given and the hidden lines inside them, whatever lies beyond.
    std::vector<LineNumberRun>
    lineNumberRuns(std::span<const ShownLineRange> ranges,
                   std::size_t mostRuns = std::numeric_limits<std::size_t>::max()) const;

public:
    // A vector whose resize leaves the new offsets unset: the index writes them all at once on
    // several threads right after, so zeroing them first would cost one more pass.
    template <typename Offset> struct UnsetAllocator : std::allocator<Offset> {
        template <typename Other> struct rebind { using other = UnsetAllocator<Other>; };
        template <typename Other> void construct(Other* place) noexcept {
            ::new (static_cast<void*>(place)) Other;
        }
        template <typename Other, typename... Arguments>
        void construct(Other* place, Arguments&&... arguments) {
            ::new (static_cast<void*>(place)) Other(std::forward<Arguments>(arguments)...);
        }
    };
    template <typename Offset> using Offsets = std::vector<Offset, UnsetAllocator<Offset>>;

private:
    // Where each line of the procedure starts, as offsets in its text: 4 bytes each unless the
    // procedure is 4 GiB or larger.
    class LineStarts {
    public:
        void assign(Offsets<std::uint32_t> narrow) { narrow_ = std::move(narrow); }
        void assign(Offsets<std::uint64_t> wide) { wide_ = std::move(wide); }
        std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
        std::size_t operator[](std::size_t line) const {
            return wide_.empty() ? narrow_[line] : static_cast<std::size_t>(wide_[line]);
        }

    private:
        Offsets<std::uint32_t> narrow_;
        Offsets<std::uint64_t> wide_;
    };
    // A block left out: its first procedure line and how many lines it holds.
    struct LeftOutBlock {
        std::size_t first = 0;
        std::uint32_t count = 0;
    };
    struct RegionLines {
        RegionNumber region = 0;
        std::size_t firstRange = 0; // into ranges_
        std::size_t rangeCount = 0;
        std::size_t lineCount = 0; // the ranges' sizes together
    };

    // Takes the line starts found in the text and notes its longest line.
    template <typename Found> void takeLines(Found& found);
    // Builds the region index from the tags, once the hidden lines are known.
    void indexRegions();
    // Turns the hidden lines found and the blocks left out into runs of hidden lines.
    void hideRuns(std::span<const LeftOutLines> leftOut, std::span<const std::size_t> hiddenLines);
    // The block of lines left out whose first line is procedure line `line`, or null.
    const LeftOutBlock* leftOutBlockAt(std::size_t line) const;
    // The procedure's line (from 0) of shown line `index`.
    std::size_t procedureLineOf(std::size_t index) const;
    // The shown line that procedure line `line` is, or the next shown one when it is hidden
    // (size() when none follows).
    std::size_t shownIndexAtOrAfter(std::size_t line) const;
    // The region's entry in regions_, or null when it has no shown line.
    const RegionLines* regionEntryOf(RegionNumber region) const;
    // Where procedure line `line` ends, its line end left out.
    std::size_t contentEndOf(std::size_t line) const;
    std::string textOfProcedureLine(std::size_t line) const;

    std::shared_ptr<const void> owner_;
    std::string_view text_;
    std::size_t firstLine_ = 1;
    LineRules rules_;
    LineStarts lineStarts_;
    // Runs of procedure lines not shown: lines left empty by taking their marks out, and the
    // lines of a block left out after its first (which stands for the block). Ascending, apart.
    struct HiddenRun {
        std::size_t first = 0;
        std::size_t count = 0;
        // first less the hidden lines before the run, which never decreases: the shown index the
        // run's first line would have. The runs before shown line i are those whose key is at
        // most i.
        std::size_t key = 0;
    };
    std::vector<HiddenRun> hiddenRuns_;
    std::size_t hiddenLineCount_ = 0;
    std::vector<LeftOutBlock> leftOutBlocks_; // ascending
    std::shared_ptr<const RegionTags> tags_;  // the parse's; null in an index of no lines
    std::vector<RegionNumber> regionNumbers_;
    std::vector<RegionLines> regions_; // by region number, those with shown lines
    std::vector<ShownLineRange> ranges_;
    std::size_t longestLineBytes_ = 0;
};

} // namespace sourcepane
