// Indexing a procedure's lines in one pass, and making any one shown line from its bytes.
#include "ProcedureLines.h"

#include "HelperThreads.h"
#include "LineScan.h"
#include "Marks.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace sourcepane {

namespace {

// A procedure this large is indexed on several threads: finding its lines is one memchr per line,
// which a core does at about 4 ns a line.
constexpr std::size_t bytesIndexedOnThreads = std::size_t{8} << 20;
// How much of a part is read at a time: small enough to stay in the processor's cache between
// the line starts and the marks.
constexpr std::size_t indexedWindow = std::size_t{256} << 10;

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

// Calls found(position) for the first byte of every mark that begins in [begin, end) of `text`,
// read as the parse reads them: a mark is skipped over whole, so an "@" inside a procedure's name
// is no mark of its own. Gives where the reading stopped: past the last mark (which may reach
// beyond `end`) or at `end`; npos once found() gives false, which stops it early.
template <typename Found>
std::size_t readMarks(std::string_view text, std::size_t begin, std::size_t end, Found found) {
    const char* data = text.data();
    std::size_t at = begin;
    while (at < end) {
        const void* next = std::memchr(data + at, '@', end - at);
        if (next == nullptr) {
            return end;
        }
        const auto position = static_cast<std::size_t>(static_cast<const char*>(next) - data);
        const Mark mark = readMark(text, position);
        if (mark.kind == MarkKind::None) {
            at = position + 1;
            continue;
        }
        if (!found(position)) {
            return std::string_view::npos;
        }
        at = mark.end;
    }
    return at;
}

// The same, giving false when found() stopped it.
template <typename Found>
bool forEachMark(std::string_view text, std::size_t begin, std::size_t end, Found found) {
    return readMarks(text, begin, end, found) != std::string_view::npos;
}

// Whether [begin, end) of `text`, one line from its start, holds a mark: marks never reach past
// their line, so a line is read on its own as the parse read it in the file.
bool holdsAMark(std::string_view text, std::size_t begin, std::size_t end) {
    return !forEachMark(text, begin, end, [](std::size_t) { return false; });
}

// Where the line holding `at` ends, its line end left out.
std::size_t contentEndFrom(std::string_view text, std::size_t at, LineRules rules) {
    const char* data = text.data();
    const void* lineFeed = std::memchr(data + at, '\n', text.size() - at);
    std::size_t end = lineFeed == nullptr ? text.size() : static_cast<const char*>(lineFeed) - data;
    if (rules.carriageReturns) {
        if (const void* carriageReturn = std::memchr(data + at, '\r', end - at)) {
            end = static_cast<const char*>(carriageReturn) - data;
        }
    }
    return end;
}

// Whether the line from `start` whose first mark is at `firstMark` is left empty once its marks
// are taken out. Most such lines hold code before their first mark and are told apart without
// taking their marks out.
bool isEmptiedByItsMarks(std::string_view text, std::size_t start, std::size_t firstMark,
                         LineRules rules) {
    return !keepsTextBeforeMarks(text, start, firstMark) &&
           lineWithoutMarks(text, start, contentEndFrom(text, firstMark, rules)).empty();
}

// Where the lines of a text start (line 0 at 0), its longest line, and the lines that held only
// marks, which are not shown (ascending). Nothing is kept per mark.
template <typename Offset> struct Findings {
    ProcedureLines::Offsets<Offset> lineStarts;
    std::size_t longestLine = 0; // in bytes, its line end included
    std::vector<std::size_t> emptiedLines;
};

// What one part found of the marks: the lines it judged, and the first mark of the line that
// began in a part before it, which that part may have judged already.
struct PartMarks {
    std::vector<std::size_t> emptiedLines;
    std::optional<std::size_t> lastMarkedLine;
    std::optional<std::size_t> markOnEarlierLine;
};

// The lines and marks of the whole text, found in `parts` parts side by side. Each part first
// counts its line ends, so that all write their line starts straight into one vector, each its
// own slice (no list grows, none is copied), and each judges the lines its marks stand on as it
// finds them, so that no pass walks every line again and no list of marks is made. A part that
// starts inside a mark begun in the part before may take an "@" inside it for a mark of its own;
// that lies on the line the part before judges, so its verdict is the one kept.
template <typename Offset>
Findings<Offset> findLines(std::string_view text, LineRules rules, unsigned parts) {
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
    std::vector<PartMarks> marks(parts);
    std::vector<char> miscounted(parts, 0);
    runInParts(parts, [&](unsigned part) {
        Offset* const slice = all.lineStarts.data() + firstStart[part];
        const std::size_t room = firstStart[part + 1] - firstStart[part];
        PartMarks& found = marks[part];
        // The first part's first line starts in its slice's place before it: line 0 at 0.
        const Offset* const starts = part == 0 ? all.lineStarts.data() : slice;
        const std::size_t startsFrom = part == 0 ? 0 : firstStart[part];
        const std::size_t startCount = firstStart[part + 1] - startsFrom;
        std::size_t written = 0;
        // The marks come in file order: the line starts are walked along with them, not searched.
        std::size_t past = 0;
        const auto judge = [&](std::size_t mark) {
            // The last line that starts at or before the mark; none of this part's lines may
            // start there, when the line began in a part before.
            const std::size_t known = std::min(startCount, (part == 0 ? 1 : 0) + written);
            while (past < known && starts[past] <= mark) {
                ++past;
            }
            const std::size_t line = startsFrom + past - 1;
            if (found.lastMarkedLine == line) {
                return true;
            }
            found.lastMarkedLine = line;
            if (line < startsFrom) {
                found.markOnEarlierLine = mark;
                return true;
            }
            if (isEmptiedByItsMarks(text, starts[line - startsFrom], mark, rules)) {
                found.emptiedLines.push_back(line);
            }
            return true;
        };
        // A window at a time: its line starts written, then its marks judged while its bytes are
        // still in the processor's cache, so the part is read from memory once.
        const std::size_t partEnd = partBegin(part + 1);
        std::size_t marksFrom = partBegin(part);
        for (std::size_t window = partBegin(part); window < partEnd; window += indexedWindow) {
            const std::size_t windowEnd = std::min(partEnd, window + indexedWindow);
            const std::size_t filled = std::min(written, room);
            written +=
                writeLineStarts(text, window, windowEnd, rules, slice + filled, room - filled);
            if (written > room) {
                break;
            }
            marksFrom = readMarks(text, std::max(marksFrom, window), windowEnd, judge);
        }
        miscounted[part] = written != room ? 1 : 0;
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
    // A line that began in an earlier part is judged here, by its first mark, unless a part
    // before found a mark on it first.
    std::optional<std::size_t> lastMarkedLine;
    std::size_t emptied = 0;
    for (const PartMarks& found : marks) {
        emptied += found.emptiedLines.size() + 1;
    }
    all.emptiedLines.reserve(emptied);
    for (unsigned part = 0; part < parts; ++part) {
        const PartMarks& found = marks[part];
        if (found.markOnEarlierLine) {
            const std::size_t line = firstStart[part] - 1;
            if (lastMarkedLine != line &&
                isEmptiedByItsMarks(text, all.lineStarts[line], *found.markOnEarlierLine, rules)) {
                all.emptiedLines.push_back(line);
            }
        }
        all.emptiedLines.insert(all.emptiedLines.end(), found.emptiedLines.begin(),
                                found.emptiedLines.end());
        if (found.lastMarkedLine) {
            lastMarkedLine = found.lastMarkedLine;
        }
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

template <typename Found> void ProcedureLines::takeLines(Found& found) {
    longestLineBytes_ = std::min(found.longestLine, shownLineCutBytes + shownLineCutMark.size());
    lineStarts_.assign(std::move(found.lineStarts));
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
                                     std::size_t firstLine, std::shared_ptr<const RegionTags> tags,
                                     std::span<const LeftOutLines> leftOut, LineRules rules) {
    ProcedureLines lines;
    lines.owner_ = std::move(owner);
    lines.text_ = text;
    lines.firstLine_ = firstLine;
    lines.rules_ = rules;
    lines.tags_ = std::move(tags);
    if (text.empty()) {
        return lines;
    }

    const unsigned parts = text.size() >= bytesIndexedOnThreads ? helperThreads() : 1;
    std::vector<std::size_t> emptied;
    if (text.size() <= std::numeric_limits<std::uint32_t>::max()) {
        auto found = findLines<std::uint32_t>(text, rules, parts);
        lines.takeLines(found);
        emptied = std::move(found.emptiedLines);
    } else {
        auto found = findLines<std::uint64_t>(text, rules, parts);
        lines.takeLines(found);
        emptied = std::move(found.emptiedLines);
    }
    lines.hideRuns(leftOut, emptied);
    lines.hiddenRuns_.shrink_to_fit();
    lines.leftOutBlocks_.shrink_to_fit();
    lines.indexRegions();
    return lines;
}

namespace {

// Region numbers to the buckets that gather their lines: a table for the small numbers files
// mostly use, a hash for the rest. Buckets are numbered in the order their regions first come.
class RegionBuckets {
public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    static constexpr RegionNumber tabledRegions = RegionNumber{1} << 16;

    // The bucket of `region`, made when it has none yet. Inline for a region already met, as
    // each tag asks.
    std::uint32_t bucketOf(RegionNumber region) {
        if (region < table_.size() && table_[region] != none) [[likely]] {
            return table_[region];
        }
        return bucketMadeFor(region);
    }
    // The regions, by bucket.
    const std::vector<RegionNumber>& regions() const { return regions_; }

private:
    [[gnu::noinline]] std::uint32_t bucketMadeFor(RegionNumber region) {
        if (region < tabledRegions) {
            if (region >= table_.size()) {
                table_.resize(std::min<std::size_t>(tabledRegions, std::size_t{region} * 2 + 16),
                              none);
            }
            std::uint32_t& bucket = table_[region];
            if (bucket == none) {
                bucket = add(region);
            }
            return bucket;
        }
        const auto [found, added] = hashed_.try_emplace(region, none);
        if (added) {
            found->second = add(region);
        }
        return found->second;
    }

    std::uint32_t add(RegionNumber region) {
        regions_.push_back(region);
        return static_cast<std::uint32_t>(regions_.size() - 1);
    }

    std::vector<std::uint32_t> table_;
    std::unordered_map<RegionNumber, std::uint32_t> hashed_;
    std::vector<RegionNumber> regions_;
};

} // namespace

// Each tag counts for its own line, or the next shown one when its line is hidden (passing over
// the lines that stand for blocks left out); a tag after the last shown line is shown nowhere,
// though its region is listed. The tags come in line order, so each region's lines do too: one
// pass counts each region's lines and the ranges they make, a second writes the ranges straight
// into their region's place, in exactly the room they take.
void ProcedureLines::indexRegions() {
    if (!tags_ || tags_->empty()) {
        return;
    }
    const RegionTags& tags = *tags_;
    const std::size_t shownLines = size();
    // Most procedures hide nothing: a tag's line is then its shown line.
    const bool nothingHidden = hiddenRuns_.empty() && leftOutBlocks_.empty();
    const auto shownLineOf = [this, shownLines, nothingHidden](std::size_t tag) {
        if (nothingHidden) {
            return tags_->lineAt(tag);
        }
        std::size_t shown = shownIndexAtOrAfter(tags_->lineAt(tag));
        while (!leftOutBlocks_.empty() && shown < shownLines && linesLeftOutAt(shown) > 0) {
            ++shown;
        }
        return shown;
    };
    // What a bucket has gathered: its lines and ranges, and its last line so far.
    struct Gathered {
        std::size_t lines = 0;
        std::size_t ranges = 0;
        std::size_t lastLine = 0;
    };
    // Calls `newRange(bucket, line)` for each line that starts a range of its bucket, and
    // `goesOn(bucket, line)` for each that carries the last one on; the same line again is
    // neither.
    RegionBuckets buckets;
    std::vector<Gathered> gathered;
    const auto walk = [&](const auto& newRange, const auto& goesOn) {
        for (Gathered& bucket : gathered) {
            bucket = Gathered{};
        }
        for (std::size_t tag = 0; tag < tags.size(); ++tag) {
            const std::uint32_t bucket = buckets.bucketOf(tags.regionAt(tag));
            if (bucket == gathered.size()) {
                gathered.emplace_back();
            }
            const std::size_t shown = shownLineOf(tag);
            if (shown >= shownLines) {
                continue;
            }
            Gathered& into = gathered[bucket];
            if (into.lines > 0 && into.lastLine == shown) {
                continue; // the same line again
            }
            if (into.lines > 0 && into.lastLine + 1 == shown) {
                goesOn(bucket, shown);
            } else {
                ++into.ranges;
                newRange(bucket, shown);
            }
            ++into.lines;
            into.lastLine = shown;
        }
    };
    walk([](std::uint32_t, std::size_t) {}, [](std::uint32_t, std::size_t) {});
    const std::vector<RegionNumber>& regionOfBucket = buckets.regions();
    std::vector<std::uint32_t> byRegion(regionOfBucket.size());
    for (std::uint32_t bucket = 0; bucket < byRegion.size(); ++bucket) {
        byRegion[bucket] = bucket;
    }
    std::sort(byRegion.begin(), byRegion.end(), [&](std::uint32_t left, std::uint32_t right) {
        return regionOfBucket[left] < regionOfBucket[right];
    });
    // Where each bucket's ranges begin, in region order.
    std::vector<std::size_t> firstRange(gathered.size());
    std::size_t rangeCount = 0;
    std::size_t regionsShown = 0;
    regionNumbers_.reserve(byRegion.size());
    for (const std::uint32_t bucket : byRegion) {
        firstRange[bucket] = rangeCount;
        rangeCount += gathered[bucket].ranges;
        regionNumbers_.push_back(regionOfBucket[bucket]);
        regionsShown += gathered[bucket].lines > 0 ? 1 : 0;
    }
    regions_.reserve(regionsShown);
    for (const std::uint32_t bucket : byRegion) {
        if (gathered[bucket].lines > 0) {
            regions_.push_back({regionOfBucket[bucket], firstRange[bucket], gathered[bucket].ranges,
                                gathered[bucket].lines});
        }
    }
    ranges_.resize(rangeCount);
    std::vector<std::size_t> nextRange = firstRange;
    walk(
        [&](std::uint32_t bucket, std::size_t line) {
            ranges_[nextRange[bucket]++] = {line, line + 1};
        },
        [&](std::uint32_t bucket, std::size_t line) {
            ranges_[nextRange[bucket] - 1].end = line + 1;
        });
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
    const bool heldMarks = holdsAMark(text_, begin, end);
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
    for (std::size_t tag = tags_->firstAtOrAfter(previousShown);
         tag < tags_->size() && tags_->lineAt(tag) <= procedureLine; ++tag) {
        shown.regions.push_back(tags_->regionAt(tag));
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
