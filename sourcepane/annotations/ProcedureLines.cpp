// Indexing a procedure's lines in one pass, and making any one shown line from its bytes.
#include "ProcedureLines.h"

#include "HelperThreads.h"
#include "LineScan.h"
#include "Marks.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace sourcepane {

namespace {

// A procedure this large is indexed on several threads: finding its lines is one memchr per line,
// which a core does at about 4 ns a line.
constexpr std::size_t bytesIndexedOnThreads = std::size_t{8} << 20;

// The line ends of [begin, end) of `text` that start a line: every "\n", and with carriage
// returns every "\r" not followed by "\n" (the byte after `end` is looked at), but not one that
// ends the text. Counted with vectors (see LineScan.h), a few times faster than finding them.
std::size_t countLineStarts(std::string_view text, std::size_t begin, std::size_t end,
                            LineRules rules) {
    std::size_t count =
        scanLineEnds(text, begin, end, Watch::Nothing,
                     rules.carriageReturns ? CarriageReturns::Seen : CarriageReturns::NoneSeen)
            .lineEnds;
    const bool endsText = end == text.size() && end > begin;
    if (endsText && (text.back() == '\n' || (rules.carriageReturns && text.back() == '\r'))) {
        --count;
    }
    return count;
}

// Writes the starts of the lines begun by the line ends of [begin, end) (as countLineStarts
// counts them) to `starts`, which has room for `room`; gives how many there were, which is more
// than `room` only if the count was wrong (and then the rest is not written).
template <typename Offset>
std::size_t writeLineStarts(std::string_view text, std::size_t begin, std::size_t end,
                            LineRules rules, Offset* starts, std::size_t room) {
    const char* data = text.data();
    std::size_t written = 0;
    const auto add = [&](std::size_t start) {
        if (start < text.size()) {
            if (written < room) {
                starts[written] = static_cast<Offset>(start);
            }
            ++written;
        }
    };
    if (!rules.carriageReturns) {
        for (std::size_t at = begin; at < end;) {
            const void* found = std::memchr(data + at, '\n', end - at);
            if (found == nullptr) {
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
            add(at);
        }
        return written;
    }
    for (std::size_t at = begin; at < end; ++at) {
        const char byte = data[at];
        if (byte == '\n' || (byte == '\r' && (at + 1 == text.size() || data[at + 1] != '\n'))) {
            add(at + 1);
        }
    }
    return written;
}

// The first byte of every mark in [begin, end) of `text`, read as the parse reads them: a mark
// is skipped over whole, so an "@" inside a procedure's name is no mark of its own.
void findMarks(std::string_view text, std::size_t begin, std::size_t end,
               std::vector<std::size_t>& marks) {
    const char* data = text.data();
    for (std::size_t at = begin; at < end;) {
        const void* found = std::memchr(data + at, '@', end - at);
        if (found == nullptr) {
            return;
        }
        const auto position = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        const Mark mark = readMark(text, position);
        if (mark.kind == MarkKind::None) {
            at = position + 1;
            continue;
        }
        marks.push_back(position);
        at = mark.end;
    }
}

// Where the lines of a text start (line 0 at 0), and its marks: the first byte of each and the
// line it stands on.
template <typename Offset> struct Findings {
    ProcedureLines::Offsets<Offset> lineStarts;
    std::size_t longestLine = 0; // in bytes, its line end included
    std::vector<std::size_t> marks;
    std::vector<std::size_t> markLines;
};

// The lines and marks of the whole text, found in `parts` parts side by side. Each part first
// counts its line ends, so that all write their line starts straight into one vector, each its
// own slice (no list grows, none is copied), and each places its own marks on its lines, so that
// no pass walks every line again. A part that starts inside a mark begun in the part before may
// take an "@" inside it for a mark of its own; both lie on the same line, so which lines hold
// marks comes out the same.
template <typename Offset>
Findings<Offset> findLinesAndMarks(std::string_view text, LineRules rules, unsigned parts) {
    const auto partBegin = [&](unsigned part) { return text.size() * part / parts; };
    // firstStart[part]: the index in lineStarts of the part's first line start.
    std::vector<std::size_t> firstStart(parts + 1, 0);
    runInParts(parts, [&](unsigned part) {
        firstStart[part + 1] = countLineStarts(text, partBegin(part), partBegin(part + 1), rules);
    });
    firstStart[0] = 1;
    for (unsigned part = 0; part < parts; ++part) {
        firstStart[part + 1] += firstStart[part];
    }
    Findings<Offset> all;
    all.lineStarts.resize(firstStart[parts]);
    all.lineStarts[0] = 0;
    std::vector<std::vector<std::size_t>> marks(parts);
    std::vector<std::vector<std::size_t>> markLines(parts);
    std::vector<char> miscounted(parts, 0);
    runInParts(parts, [&](unsigned part) {
        Offset* const slice = all.lineStarts.data() + firstStart[part];
        const std::size_t room = firstStart[part + 1] - firstStart[part];
        const std::size_t written =
            writeLineStarts(text, partBegin(part), partBegin(part + 1), rules, slice, room);
        miscounted[part] = written != room ? 1 : 0;
        findMarks(text, partBegin(part), partBegin(part + 1), marks[part]);
        markLines[part].reserve(marks[part].size());
        for (const std::size_t mark : marks[part]) {
            // The last line that starts at or before the mark; none of this part's lines may
            // start there, when the line began in a part before.
            const Offset* past = std::upper_bound(slice, slice + room, static_cast<Offset>(mark));
            markLines[part].push_back(firstStart[part] + static_cast<std::size_t>(past - slice) -
                                      1);
        }
    });
    if (std::find(miscounted.begin(), miscounted.end(), 1) != miscounted.end()) {
        throw std::logic_error("the line starts of a procedure were miscounted");
    }
    // The longest line: each part measures the lines that start in it.
    std::vector<std::size_t> longest(parts, 0);
    runInParts(parts, [&](unsigned part) {
        const std::size_t end = std::max<std::size_t>(firstStart[part + 1], 1);
        for (std::size_t line = std::max<std::size_t>(firstStart[part], 1); line < end; ++line) {
            longest[part] = std::max<std::size_t>(longest[part],
                                                  all.lineStarts[line] - all.lineStarts[line - 1]);
        }
    });
    all.longestLine = std::max<std::size_t>(*std::max_element(longest.begin(), longest.end()),
                                            text.size() - all.lineStarts.back());
    for (unsigned part = 0; part < parts; ++part) {
        all.marks.insert(all.marks.end(), marks[part].begin(), marks[part].end());
        all.markLines.insert(all.markLines.end(), markLines[part].begin(), markLines[part].end());
    }
    return all;
}

} // namespace

void cutIfTooLong(std::string& text) {
    if (text.size() <= shownLineCutBytes) {
        return;
    }
    text.resize(characterBoundaryAtOrBefore(text, shownLineCutBytes));
    text += shownLineCutMark;
}

std::vector<std::size_t> indicesOf(std::span<const ShownLineRange> ranges) {
    std::vector<std::size_t> indices;
    for (const ShownLineRange& range : ranges) {
        for (std::size_t index = range.begin; index < range.end; ++index) {
            indices.push_back(index);
        }
    }
    return indices;
}

std::string leftOutText(std::uint32_t count) {
    return "\u22EF " + std::to_string(count) + (count == 1 ? " line" : " lines");
}

std::string leftOutDescription(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " line left out" : " lines left out");
}

template <typename Found> std::vector<std::size_t> ProcedureLines::indexLinesAndMarks(Found found) {
    longestLineBytes_ = std::min(found.longestLine, shownLineCutBytes + shownLineCutMark.size());
    lineStarts_.assign(std::move(found.lineStarts));

    // Each line that holds a mark: hidden when nothing is left of it. Most such lines hold code
    // before their first mark and are told apart without taking their marks out.
    std::vector<std::size_t> hidden;
    for (std::size_t index = 0; index < found.marks.size(); ++index) {
        const std::size_t line = found.markLines[index];
        if (!markedLines_.empty() && markedLines_.back() == line) {
            continue;
        }
        markedLines_.push_back(line);
        const std::size_t start = lineStarts_[line];
        if (keepsTextBeforeMarks(text_, start, found.marks[index])) {
            continue;
        }
        if (lineWithoutMarks(text_, start, contentEndOf(line)).empty()) {
            hidden.push_back(line);
        }
    }
    return hidden;
}

void ProcedureLines::hideRuns(std::span<const LeftOutLines> leftOut,
                              std::span<const std::size_t> hiddenLines) {
    const std::size_t lineCount = lineStarts_.size();
    for (const LeftOutLines& block : leftOut) {
        const bool inProcedure = block.first >= firstLine_ && block.first <= block.last &&
                                 block.first - firstLine_ < lineCount;
        if (!inProcedure) {
            continue;
        }
        const std::size_t first = block.first - firstLine_;
        const std::size_t last = std::min(block.last - firstLine_, lineCount - 1);
        const bool apartFromThePrevious =
            leftOutBlocks_.empty() ||
            leftOutBlocks_.back().first + leftOutBlocks_.back().count <= first;
        if (apartFromThePrevious) {
            leftOutBlocks_.push_back({first, static_cast<std::uint32_t>(last - first + 1)});
        }
    }
    const auto hide = [this](std::size_t first, std::size_t count) {
        if (count == 0) {
            return;
        }
        if (!hiddenRuns_.empty() && hiddenRuns_.back().first + hiddenRuns_.back().count == first) {
            hiddenRuns_.back().count += count;
        } else {
            hiddenRuns_.push_back({first, count, first - hiddenLineCount_});
        }
        hiddenLineCount_ += count;
    };
    // A block's first line stays, to stand for the block; the rest of it is hidden, and so is
    // every emptied line outside the blocks.
    auto block = leftOutBlocks_.begin();
    const auto hideBlock = [&hide](const LeftOutBlock& left) {
        hide(left.first + 1, left.count - 1);
    };
    for (const std::size_t line : hiddenLines) {
        while (block != leftOutBlocks_.end() && block->first + block->count <= line) {
            hideBlock(*block++);
        }
        if (block != leftOutBlocks_.end() && block->first <= line) {
            continue;
        }
        hide(line, 1);
    }
    for (; block != leftOutBlocks_.end(); ++block) {
        hideBlock(*block);
    }
}

ProcedureLines ProcedureLines::index(std::string_view text, std::shared_ptr<const void> owner,
                                     std::size_t firstLine, std::span<const RegionTag> tags,
                                     std::span<const LeftOutLines> leftOut, LineRules rules) {
    ProcedureLines lines;
    lines.owner_ = std::move(owner);
    lines.text_ = text;
    lines.firstLine_ = firstLine;
    lines.rules_ = rules;
    lines.tags_.assign(tags.begin(), tags.end());
    if (text.empty()) {
        return lines;
    }

    const unsigned parts = text.size() >= bytesIndexedOnThreads ? helperThreads() : 1;
    const std::vector<std::size_t> hidden =
        text.size() <= std::numeric_limits<std::uint32_t>::max()
            ? lines.indexLinesAndMarks(findLinesAndMarks<std::uint32_t>(text, rules, parts))
            : lines.indexLinesAndMarks(findLinesAndMarks<std::uint64_t>(text, rules, parts));
    lines.hideRuns(leftOut, hidden);

    // The region index: each tag counts for its own line, or the next shown one when its line is
    // hidden (passing over the lines that stand for blocks left out); a tag after the last shown
    // line is shown nowhere, though its region is listed.
    std::vector<std::pair<RegionNumber, std::size_t>> regionLines;
    regionLines.reserve(tags.size());
    for (const RegionTag& tag : tags) {
        std::size_t shown = lines.shownIndexAtOrAfter(tag.line - firstLine);
        while (!lines.leftOutBlocks_.empty() && shown < lines.size() &&
               lines.linesLeftOutAt(shown) > 0) {
            ++shown;
        }
        regionLines.emplace_back(tag.region, shown);
    }
    // Files often number their regions in the order they come.
    if (!std::is_sorted(regionLines.begin(), regionLines.end())) {
        std::sort(regionLines.begin(), regionLines.end());
    }
    regionLines.erase(std::unique(regionLines.begin(), regionLines.end()), regionLines.end());
    for (const auto& [region, shown] : regionLines) {
        if (lines.regionNumbers_.empty() || lines.regionNumbers_.back() != region) {
            lines.regionNumbers_.push_back(region);
        }
        if (shown >= lines.size()) {
            continue;
        }
        if (lines.regions_.empty() || lines.regions_.back().region != region) {
            lines.regions_.push_back({region, lines.ranges_.size(), 0});
        }
        RegionLines& regionEntry = lines.regions_.back();
        ++regionEntry.lineCount;
        if (regionEntry.rangeCount > 0 && lines.ranges_.back().end == shown) {
            ++lines.ranges_.back().end;
            continue;
        }
        lines.ranges_.push_back({shown, shown + 1});
        ++regionEntry.rangeCount;
    }
    return lines;
}

std::size_t ProcedureLines::procedureLineOf(std::size_t index) const {
    const auto after =
        std::upper_bound(hiddenRuns_.begin(), hiddenRuns_.end(), index,
                         [](std::size_t wanted, const HiddenRun& run) { return wanted < run.key; });
    if (after == hiddenRuns_.begin()) {
        return index;
    }
    const HiddenRun& run = *(after - 1);
    return index + (run.first - run.key) + run.count;
}

std::size_t ProcedureLines::shownIndexAtOrAfter(std::size_t line) const {
    const auto after = std::upper_bound(
        hiddenRuns_.begin(), hiddenRuns_.end(), line,
        [](std::size_t wanted, const HiddenRun& run) { return wanted < run.first; });
    if (after == hiddenRuns_.begin()) {
        return line;
    }
    const HiddenRun& run = *(after - 1);
    if (line < run.first + run.count) {
        return run.key; // hidden: the line after the run is the next shown one
    }
    return line - (run.first - run.key) - run.count;
}

const ProcedureLines::LeftOutBlock* ProcedureLines::leftOutBlockAt(std::size_t line) const {
    const auto found = std::lower_bound(
        leftOutBlocks_.begin(), leftOutBlocks_.end(), line,
        [](const LeftOutBlock& block, std::size_t wanted) { return block.first < wanted; });
    return found != leftOutBlocks_.end() && found->first == line ? &*found : nullptr;
}

std::uint32_t ProcedureLines::linesLeftOutAt(std::size_t index) const {
    if (leftOutBlocks_.empty()) {
        return 0;
    }
    const LeftOutBlock* block = leftOutBlockAt(procedureLineOf(index));
    return block == nullptr ? 0 : block->count;
}

std::size_t ProcedureLines::contentEndOf(std::size_t line) const {
    std::size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : text_.size();
    if (end > lineStarts_[line] && text_[end - 1] == '\n') {
        --end;
    }
    if (rules_.carriageReturns && end > lineStarts_[line] && text_[end - 1] == '\r') {
        --end;
    }
    return end;
}

bool ProcedureLines::holdsMarks(std::size_t line) const {
    return std::binary_search(markedLines_.begin(), markedLines_.end(), line);
}

std::uint32_t ProcedureLines::lineNumber(std::size_t index) const {
    return static_cast<std::uint32_t>(firstLine_ + procedureLineOf(index));
}

std::uint32_t ProcedureLines::lastLineNumber() const {
    return empty() ? 0 : lineNumber(size() - 1);
}

std::string ProcedureLines::textOfProcedureLine(std::size_t procedureLine) const {
    const std::size_t begin = lineStarts_[procedureLine];
    const std::size_t end = contentEndOf(procedureLine);
    std::string text;
    const bool heldMarks = holdsMarks(procedureLine);
    if (heldMarks) {
        text = lineWithoutMarks(text_, begin, end);
    } else {
        text.assign(text_.substr(begin, end - begin));
    }
    // A line that held marks is searched even in a file without a bidirectional control: taking
    // a comment out may have joined the bytes of one.
    if (heldMarks || rules_.bidirectionalControls) {
        makeBidirectionalControlsVisible(text);
    }
    cutIfTooLong(text);
    return text;
}

std::string ProcedureLines::text(std::size_t index) const {
    const std::size_t procedureLine = procedureLineOf(index);
    if (const LeftOutBlock* block = leftOutBlockAt(procedureLine)) {
        return leftOutText(block->count);
    }
    return textOfProcedureLine(procedureLine);
}

ShownLine ProcedureLines::line(std::size_t index) const {
    const std::size_t procedureLine = procedureLineOf(index);
    ShownLine shown;
    shown.lineNumber = static_cast<std::uint32_t>(firstLine_ + procedureLine);
    if (const LeftOutBlock* block = leftOutBlockAt(procedureLine)) {
        shown.linesLeftOut = block->count;
        shown.text = leftOutText(block->count);
        return shown;
    }
    shown.text = textOfProcedureLine(procedureLine);
    // The tags of this line and of the hidden lines just before it, back to the shown line
    // before that is not one standing for lines left out (the tags of the hidden lines before a
    // block pass over it).
    std::size_t previousShown = 0;
    for (std::size_t previous = index; previous > 0;) {
        --previous;
        const std::size_t line = procedureLineOf(previous);
        if (leftOutBlockAt(line) == nullptr) {
            previousShown = line + 1;
            break;
        }
    }
    const auto tagsFrom =
        std::lower_bound(tags_.begin(), tags_.end(), firstLine_ + previousShown,
                         [](const RegionTag& tag, std::size_t line) { return tag.line < line; });
    for (auto tag = tagsFrom; tag != tags_.end() && tag->line <= shown.lineNumber; ++tag) {
        shown.regions.push_back(tag->region);
    }
    std::sort(shown.regions.begin(), shown.regions.end());
    shown.regions.erase(std::unique(shown.regions.begin(), shown.regions.end()),
                        shown.regions.end());
    return shown;
}

std::vector<ShownLine> ProcedureLines::all() const {
    std::vector<ShownLine> lines;
    lines.reserve(size());
    for (std::size_t index = 0; index < size(); ++index) {
        lines.push_back(line(index));
    }
    return lines;
}

const ProcedureLines::RegionLines* ProcedureLines::regionEntryOf(RegionNumber region) const {
    const auto found = std::lower_bound(
        regions_.begin(), regions_.end(), region,
        [](const RegionLines& entry, RegionNumber wanted) { return entry.region < wanted; });
    if (found == regions_.end() || found->region != region) {
        return nullptr;
    }
    return &*found;
}

std::span<const ShownLineRange> ProcedureLines::linesOfRegion(RegionNumber region) const {
    const RegionLines* entry = regionEntryOf(region);
    if (entry == nullptr) {
        return {};
    }
    return std::span<const ShownLineRange>(ranges_).subspan(entry->firstRange, entry->rangeCount);
}

std::size_t ProcedureLines::shownLineCountOf(RegionNumber region) const {
    const RegionLines* entry = regionEntryOf(region);
    return entry == nullptr ? 0 : entry->lineCount;
}

std::vector<LineNumberRun> ProcedureLines::lineNumberRuns(std::span<const ShownLineRange> ranges,
                                                          std::size_t mostRuns) const {
    std::vector<LineNumberRun> runs;
    for (const ShownLineRange& range : ranges) {
        if (runs.size() >= mostRuns) {
            break;
        }
        for (std::size_t index = range.begin; index < range.end && runs.size() < mostRuns;) {
            const std::size_t procedureLine = procedureLineOf(index);
            // The shown lines run on with consecutive numbers up to the next hidden line.
            const auto nextHidden = std::upper_bound(
                hiddenRuns_.begin(), hiddenRuns_.end(), procedureLine,
                [](std::size_t line, const HiddenRun& run) { return line < run.first; });
            const std::size_t unbroken =
                nextHidden == hiddenRuns_.end()
                    ? range.end - index
                    : std::min(range.end - index, nextHidden->first - procedureLine);
            const auto first = static_cast<std::uint32_t>(firstLine_ + procedureLine);
            runs.push_back({first, static_cast<std::uint32_t>(first + unbroken - 1)});
            index += unbroken;
        }
    }
    return runs;
}

} // namespace sourcepane
