// Reads the procedure and region marks of an annotated file and builds the lines a pane shows.
#include "AnnotatedSource.h"

#include "HelperThreads.h"
#include "LineScan.h"
#include "Marks.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace sourcepane {

namespace {

// A piece of the file fit for one line of complaint: written printable, and a long piece
// shortened at a character boundary, so odd bytes cannot break the line or play tricks on it.
std::string complaintPiece(std::string_view piece, std::size_t longest = 80) {
    if (piece.size() <= longest) {
        return printable(piece);
    }
    return printable(piece.substr(0, characterBoundaryAtOrBefore(piece, longest))) + "\xE2\x80\xA6";
}

// What a line of complaint is: something wrong, or only a warning, whose text begins
// "warning: " and which changes nothing that loads.
enum class Severity { Complaint, Warning };

constexpr std::string_view warningPrefix = "warning: ";

Severity severityOf(std::string_view text) {
    return text.starts_with(warningPrefix) ? Severity::Warning : Severity::Complaint;
}

// Writes at most maxComplaintsPerFile lines, then one summary line for the rest. Each line
// begins with the file's name, written printable, and the line number: "FILE:LINE: ", or
// "FILE: " for a complaint about the whole file. Counts the complaints that are not warnings,
// written or not.
class Complaints {
public:
    Complaints(const ComplaintSink& sink, std::string_view fileName)
        : sink_(sink), fileName_(printable(fileName)) {}

    // Whether the next complaint would be written; saves formatting the ones that are not.
    bool nextIsWritten() const { return count_ < maxComplaintsPerFile && sink_; }

    void addAtLine(std::size_t line, std::string_view text) {
        if (nextIsWritten()) {
            write(fileName_ + ":" + std::to_string(line) + ": ", text);
        }
        addUnwritten(severityOf(text));
    }

    void addAboutFile(std::string_view text) {
        if (nextIsWritten()) {
            write(fileName_ + ": ", text);
        }
        addUnwritten(severityOf(text));
    }

    void addUnwritten(Severity severity) {
        ++count_;
        if (severity == Severity::Complaint) {
            ++notWarnings_;
        }
    }

    std::size_t complaintsThatAreNotWarnings() const { return notWarnings_; }

    void finish() {
        if (count_ <= maxComplaintsPerFile || !sink_) {
            return;
        }
        sink_(fileName_ + ": ... and " + std::to_string(count_ - maxComplaintsPerFile) +
              " more complaints about this file not shown\n");
    }

private:
    void write(std::string line, std::string_view text) {
        line += text;
        line += '\n';
        sink_(line);
    }

    const ComplaintSink& sink_;
    std::string fileName_;
    std::size_t count_ = 0;
    std::size_t notWarnings_ = 0;
};

// How far the search for "@" runs ahead of the line count: the bytes it reads are still in the
// processor's cache when they are counted, so a file is read from memory once.
constexpr std::size_t searchWindow = std::size_t{64} << 10;

// A file this large is read in parts on several threads before the parse joins them: one core
// alone reads memory at about 9 GB/s on the machines measured, several together at three or four
// times that, and a file tagged on every line costs far more per byte than that.
constexpr std::size_t filePartsFromBytes = std::size_t{16} << 20;
// The largest part: the line ends within one part are counted in 32 bits.
constexpr std::size_t largestPartBytes = std::size_t{1} << 30;
// How many parts Scanning::InParts cuts any file into, however small: tests meet many seams.
constexpr unsigned partsOfEveryFile = 64;
// Procedures' bytes this many are copied on several threads, as the first write of each page
// costs more than the copy itself.
constexpr std::size_t bytesCopiedOnThreads = std::size_t{8} << 20;

// The numbers a region tag's text ("@2,5") gives, each run of digits after its "@" in turn.
template <typename Each> void forEachNumberOf(std::string_view tag, Each each) {
    std::size_t begin = 1; // past the "@"
    while (begin < tag.size()) {
        if (!isDigit(tag[begin])) {
            ++begin;
            continue;
        }
        const std::size_t end = skipDigits(tag, begin);
        each(tag.substr(begin, end - begin));
        begin = end;
    }
}

// The region number `digits` stand for, or nothing above the largest.
std::optional<RegionNumber> regionNumberOf(std::string_view digits) {
    std::uint64_t value = 0;
    for (char digit : digits) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > largestRegionNumber) {
            return std::nullopt;
        }
    }
    return static_cast<RegionNumber>(value);
}

// A region tag read ahead by a part: its region and the line ends of its stretch before it.
struct PlainTag {
    std::uint32_t lineEndsBefore;
    RegionNumber region;
};

// A run of bytes of a part that holds no mark but region tags whose numbers are all in range, and
// no "@" that looks meant as a mark: whether its tags count, and for which procedure, depends
// only on what the marks before it left open, so the parse takes it whole. Stretches end at
// every other mark, which the parse reads itself, as it reads any stretch it cannot take whole.
struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t lineEnds = 0;
    std::size_t firstTag = 0; // into the part's tags
    std::size_t tagCount = 0;
    bool metCarriageReturn = false;
    // The line ends before its first NUL byte and its first bidirectional control, if it holds
    // any: the parse tells of them only when no earlier one was told.
    std::optional<std::uint32_t> nulAfter;
    std::optional<std::uint32_t> controlAfter;
    // Whether the mark it ends at opens or closes a procedure; and the tags of the stretches from
    // this one up to the next that does, the most one procedure may take in a row from here.
    bool endsAtProcedureMark = false;
    std::size_t tagsInARow = 0;
};

// The tags a part read ahead, in blocks that are never moved as more come: a part of a file tagged
// on every line holds millions, and a list that grows by copying would write each twice.
class PlainTags {
public:
    std::size_t size() const { return size_; }
    const PlainTag& operator[](std::size_t index) const {
        return blocks_[index / blockTags][index % blockTags];
    }
    void push_back(PlainTag tag) {
        if (size_ == blocks_.size() * blockTags) {
            blocks_.push_back(std::make_unique_for_overwrite<PlainTag[]>(blockTags));
        }
        blocks_.back()[size_ % blockTags] = tag;
        ++size_;
    }
    // Drops the tags from `count` on.
    void resize(std::size_t count) {
        size_ = std::min(size_, count);
        blocks_.resize((size_ + blockTags - 1) / blockTags);
    }

private:
    static constexpr std::size_t blockTags = std::size_t{1} << 16;
    std::vector<std::unique_ptr<PlainTag[]>> blocks_;
    std::size_t size_ = 0;
};

// What one part of a file gave, read on a thread of its own: its stretches, in file order.
struct PartReading {
    std::vector<Stretch> stretches;
    PlainTags tags;
};

// Runs between marks this short are counted plainly where they may be (see readPart).
constexpr std::size_t shortRunBytes = 256;

// Reads the part [begin, end) of `text`, which starts at the start of a line and ends at the end
// of one, as the parse reads the whole file: memchr to each "@", a window at a time, the line
// ends before it counted with vectors. Marks never reach past their line, so the part finds the
// very marks the parse would find there.
void readPart(std::string_view text, std::size_t begin, std::size_t end, PartReading& part) {
    // Most runs between tags are a line or two, for which the vector scan's set-up costs more than
    // the count. Where a window holds no "\r", no NUL byte and no bidirectional control, as most
    // do, there is nothing to look out for: such a run's line ends are its "\n"s, counted plainly.
    std::size_t lookedFrom = 0;
    std::size_t lookedTo = 0;
    bool plainWindow = false;
    const auto isPlain = [&](std::size_t from, std::size_t to) {
        if (from < lookedFrom || to > lookedTo) {
            lookedFrom = from;
            lookedTo = std::min(end, from + searchWindow);
            const LineScan look = scanLineEnds(text, lookedFrom, lookedTo,
                                               Watch::NulBytes | Watch::BidirectionalControls,
                                               CarriageReturns::NoneSeen);
            plainWindow = look.found == Found::EndOfRange && !look.metCarriageReturn;
        }
        return plainWindow && to <= lookedTo;
    };
    Stretch stretch;
    stretch.begin = begin;
    std::size_t counted = begin;
    // Counts the line ends up to `to`, or with `AtSign::StopsTheCount` only up to the first "@"
    // before it; gives where the count stopped.
    enum class AtSign { IsCounted, StopsTheCount };
    const auto countUpTo = [&](std::size_t to, AtSign atSign) {
        if (to > counted && to - counted <= shortRunBytes && atSign == AtSign::IsCounted &&
            isPlain(counted, to)) {
            stretch.lineEnds +=
                static_cast<std::size_t>(std::count(text.data() + counted, text.data() + to, '\n'));
            counted = to;
            return counted;
        }
        while (counted < to) {
            const Watch watch =
                (stretch.nulAfter ? Watch::Nothing : Watch::NulBytes) |
                (stretch.controlAfter ? Watch::Nothing : Watch::BidirectionalControls) |
                (atSign == AtSign::StopsTheCount ? Watch::AtSigns : Watch::Nothing);
            const LineScan scan = scanLineEnds(
                text, counted, to, watch,
                stretch.metCarriageReturn ? CarriageReturns::Seen : CarriageReturns::NoneSeen);
            stretch.lineEnds += scan.lineEnds;
            stretch.metCarriageReturn |= scan.metCarriageReturn;
            counted = scan.stop;
            if (scan.found == Found::EndOfRange || scan.found == Found::AtSign) {
                break;
            }
            (scan.found == Found::NulByte ? stretch.nulAfter : stretch.controlAfter) =
                static_cast<std::uint32_t>(stretch.lineEnds);
            ++counted;
        }
        return counted;
    };
    const auto countTo = [&](std::size_t to) { countUpTo(to, AtSign::IsCounted); };
    // A mark the parse must read itself: the stretch ends before it and the next begins after.
    const auto endStretch = [&](std::size_t at, std::size_t next, MarkKind kind) {
        countTo(at);
        stretch.end = at;
        stretch.endsAtProcedureMark = kind == MarkKind::Procedure ||
                                      kind == MarkKind::NestedProcedure ||
                                      kind == MarkKind::EndProcedure;
        stretch.tagCount = part.tags.size() - stretch.firstTag;
        if (stretch.end > stretch.begin) {
            part.stretches.push_back(stretch);
        }
        stretch = Stretch();
        stretch.begin = next;
        stretch.firstTag = part.tags.size();
        counted = next;
    };
    const auto addPlainTag = [&](const Mark& mark) {
        const std::size_t before = part.tags.size();
        bool inRange = true;
        countTo(mark.begin);
        forEachNumberOf(
            text.substr(mark.begin, mark.end - mark.begin), [&](std::string_view digits) {
                const std::optional<RegionNumber> region = regionNumberOf(digits);
                inRange = inRange && region.has_value();
                if (inRange) {
                    part.tags.push_back({static_cast<std::uint32_t>(stretch.lineEnds), *region});
                }
            });
        if (!inRange) {
            part.tags.resize(before);
        }
        return inRange;
    };
    const char* data = text.data();
    std::size_t position = begin;
    while (position < end) {
        const std::size_t windowEnd = std::min(end, position + searchWindow);
        // Where everything before is counted, as at the start of a window after one without
        // marks, the count looks for the next "@" as it goes: a file of few marks is read once.
        if (counted == position) {
            position = countUpTo(windowEnd, AtSign::StopsTheCount);
            if (position == windowEnd) {
                continue;
            }
        }
        const void* found = std::memchr(data + position, '@', windowEnd - position);
        if (found == nullptr) {
            countTo(windowEnd);
            position = windowEnd;
            continue;
        }
        const std::size_t at = static_cast<const char*>(found) - data;
        const Mark mark = readMark(text, at);
        if (mark.kind == MarkKind::None) {
            if (nearMissAt(text, at).kind != NearMissKind::None) {
                endStretch(at, at + 1, MarkKind::None);
            }
            position = at + 1;
            continue;
        }
        if (mark.kind != MarkKind::RegionTag || !addPlainTag(mark)) {
            endStretch(at, mark.end, mark.kind);
        }
        position = mark.end;
    }
    endStretch(end, end, MarkKind::None);
}

// Cuts `text` into about `parts` parts, each from the start of a line to the end of one (just
// past a "\n"), and reads them on up to `threads` threads.
std::vector<PartReading> readInParts(std::string_view text, unsigned parts, unsigned threads) {
    parts =
        std::max<unsigned>({parts, 1u, static_cast<unsigned>(text.size() / largestPartBytes + 1)});
    std::vector<std::size_t> seams(parts + 1, text.size());
    seams[0] = 0;
    for (unsigned part = 1; part < parts; ++part) {
        const std::size_t nominal = std::max(seams[part - 1], text.size() * part / parts);
        const void* lineFeed =
            nominal == 0 ? nullptr
                         : std::memchr(text.data() + nominal - 1, '\n', text.size() - nominal + 1);
        seams[part] =
            nominal == 0 ? 0
            : lineFeed == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1;
    }
    std::vector<PartReading> readings(parts);
    threads = std::clamp(threads, 1u, parts);
    runInParts(threads, [&](unsigned thread) {
        for (unsigned part = thread; part < parts; part += threads) {
            readPart(text, seams[part], seams[part + 1], readings[part]);
        }
    });
    return readings;
}

} // namespace

// One pass over the bytes: memchr to each "@" a window at a time, the line ends before it counted
// a vector at a time. With a file read in parts first, it takes whole the stretches the parts
// found, reading itself only the marks between them.
class AnnotatedSource::Parser {
public:
    Parser(AnnotatedSource& source, std::string_view text, std::string_view fileName,
           const ComplaintSink& sink)
        : source_(source), text_(text), complaints_(sink, fileName) {}

    // `parts`: what readInParts gave, or none; each part's tags are dropped once taken.
    void run(std::vector<PartReading>* parts) {
        const std::size_t size = text_.size();
        std::size_t position = 0;
        if (parts != nullptr) {
            countTagsInARow(*parts);
            for (PartReading& part : *parts) {
                for (const Stretch& stretch : part.stretches) {
                    position = readMarksUpTo(position, stretch.begin);
                    if (takesWhole(position, stretch, part.tags)) {
                        take(stretch, part.tags);
                        position = stretch.end;
                    } else {
                        position = readMarksUpTo(position, stretch.end);
                    }
                }
                part.tags = {};
            }
        }
        readMarksUpTo(position, size);
        lineAt(size);
        const bool endsWithLineEnd = size > 0 && isLineEnd(text_[size - 1]);
        closeEveryProcedure(endsWithLineEnd ? line_ - 1 : line_);
        if (source_.procedures_.empty()) {
            complaints_.addAboutFile(
                "the file annotates no procedure (no \"@proc NAME\"); there is "
                "nothing to enter");
        }
        complaints_.finish();
        source_.complaintCount_ = complaints_.complaintsThatAreNotWarnings();
    }

private:
    // Reads the marks from `position` up to `limit`, counting the line ends on the way; gives
    // where it stopped: `limit`, or past it when a mark begun before it reaches further.
    std::size_t readMarksUpTo(std::size_t position, std::size_t limit) {
        const char* data = text_.data();
        while (position < limit) {
            const std::size_t windowEnd = std::min(limit, position + searchWindow);
            const void* found = std::memchr(data + position, '@', windowEnd - position);
            if (found == nullptr) {
                // Counted now, while the window is in the cache, which also finds its NUL bytes
                // and carriage returns.
                countUpTo(windowEnd);
                position = windowEnd;
                continue;
            }
            const std::size_t at = static_cast<const char*>(found) - data;
            const Mark mark = readMark(text_, at);
            if (mark.kind == MarkKind::None) {
                warnOfNearMiss(at);
                position = at + 1;
                continue;
            }
            const std::size_t line = lineAt(at);
            switch (mark.kind) {
            case MarkKind::Procedure:
                openProcedure(mark, line);
                break;
            case MarkKind::NestedProcedure:
                openNestedProcedure(mark, line);
                break;
            case MarkKind::EndProcedure:
                closeProcedure(mark, line);
                break;
            case MarkKind::RegionTag:
                tagRegions(mark, line);
                break;
            case MarkKind::Caption:
            case MarkKind::Note:
                addRegionText(mark, line);
                break;
            case MarkKind::Hide:
                startLeavingOut(line);
                break;
            case MarkKind::EndHide:
                stopLeavingOut(line);
                break;
            case MarkKind::None:
                break;
            }
            position = mark.end;
        }
        return position;
    }

    // Whether the stretch a part found may be taken whole here: the parse stands at its start,
    // and its tags, if any, count for the innermost procedure (or for one whose lines are
    // ignored) without a word, as none stands on lines left out.
    bool takesWhole(std::size_t position, const Stretch& stretch, const PlainTags& tags) {
        if (position != stretch.begin || countedUpTo_ > stretch.begin) {
            return false;
        }
        if (stretch.tagCount == 0) {
            return true;
        }
        if (!insideAProcedure()) {
            return false;
        }
        if (innermost() == nullptr) {
            return true;
        }
        const OpenProcedure& open = open_.back();
        if (open.leftOutFrom) {
            return false;
        }
        countUpTo(stretch.begin);
        return open.lastLeftOutEnd != line_ + tags[stretch.firstTag].lineEndsBefore;
    }

    // Stretch::tagsInARow of every stretch, from the last back.
    static void countTagsInARow(std::vector<PartReading>& parts) {
        std::size_t inARow = 0;
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            for (auto stretch = part->stretches.rbegin(); stretch != part->stretches.rend();
                 ++stretch) {
                inARow = (stretch->endsAtProcedureMark ? 0 : inARow) + stretch->tagCount;
                stretch->tagsInARow = inARow;
            }
        }
    }

    // Takes a stretch whole: its line ends, what it holds of note, and its tags, with room kept
    // at once for the tags the procedure may take in a row (room never written takes no memory,
    // and trim() gives it back), so a long list is not copied as it grows.
    void take(const Stretch& stretch, const PlainTags& tags) {
        countUpTo(stretch.begin);
        if (stretch.nulAfter && !nulReported_) {
            complainOfNulBytes(line_ + *stretch.nulAfter);
        }
        if (stretch.controlAfter && !holdsBidirectionalControl()) {
            source_.firstBidirectionalControlLine_ = line_ + *stretch.controlAfter;
        }
        source_.hasCarriageReturn_ |= stretch.metCarriageReturn;
        Procedure* procedure = stretch.tagCount > 0 ? innermost() : nullptr;
        if (procedure != nullptr) {
            if (!procedure->tags) {
                procedure->tags = std::make_shared<RegionTags>();
            }
            RegionTags& procedureTags = *procedure->tags;
            procedureTags.reserve(procedureTags.size() + stretch.tagsInARow);
            const std::size_t firstLine = line_ - procedure->firstLine;
            for (std::size_t tag = stretch.firstTag; tag < stretch.firstTag + stretch.tagCount;
                 ++tag) {
                procedureTags.add(firstLine + tags[tag].lineEndsBefore, tags[tag].region);
            }
        }
        line_ += stretch.lineEnds;
        countedUpTo_ = stretch.end;
    }

    // A procedure open where the parse has come to; the innermost is the last of open_.
    struct OpenProcedure {
        // Into procedures_; nothing for a name annotated a second time, whose lines (and those of
        // any procedure nested in it) are ignored.
        std::optional<std::size_t> index;
        // The line of its "@hide" that no "@endhide" has ended yet.
        std::optional<std::size_t> leftOutFrom;
        // The line of its last "@endhide": the tags after it on that line are left out too.
        std::size_t lastLeftOutEnd = 0;
    };

    bool insideAProcedure() const { return !open_.empty(); }
    // The innermost open procedure, or null outside any or inside one that is ignored.
    Procedure* innermost() {
        if (open_.empty() || !open_.back().index) {
            return nullptr;
        }
        return &source_.procedures_[*open_.back().index];
    }

    bool holdsBidirectionalControl() const {
        return source_.firstBidirectionalControlLine_.has_value();
    }

    CarriageReturns carriageReturnsSoFar() const {
        return source_.hasCarriageReturn_ ? CarriageReturns::Seen : CarriageReturns::NoneSeen;
    }

    // What the line count must stop at: the first NUL byte, to complain about it, and the first
    // bidirectional control, to name its line; once found, neither is looked for again.
    Watch watched() const {
        return (nulReported_ ? Watch::Nothing : Watch::NulBytes) |
               (holdsBidirectionalControl() ? Watch::Nothing : Watch::BidirectionalControls);
    }

    void complainOfNulBytes(std::size_t line) {
        nulReported_ = true;
        complaints_.addAtLine(line, "the file holds NUL bytes (the first is here); they are "
                                    "shown as they are");
    }

    // Counts the line ends up to `end`, noting the first NUL byte, the first bidirectional
    // control and whether the file holds carriage returns.
    void countUpTo(std::size_t end) {
        std::size_t at = countedUpTo_;
        while (at < end) {
            const LineScan scan = scanLineEnds(text_, at, end, watched(), carriageReturnsSoFar());
            line_ += scan.lineEnds;
            source_.hasCarriageReturn_ |= scan.metCarriageReturn;
            at = scan.stop;
            switch (scan.found) {
            case Found::EndOfRange:
            case Found::AtSign: // not watched here
                break;
            case Found::NulByte:
                complainOfNulBytes(line_);
                ++at;
                break;
            case Found::BidirectionalControl:
                source_.firstBidirectionalControlLine_ = line_;
                ++at;
                break;
            }
        }
        countedUpTo_ = std::max(countedUpTo_, end);
    }

    // The number of the line holding `position`; positions must not go backwards.
    std::size_t lineAt(std::size_t position) {
        countUpTo(position);
        return line_;
    }

    // The offset where the line of the last lineAt() position begins. Each call scans back at
    // most to the previous call's position, so all calls together read the file at most once.
    std::size_t currentLineStart() {
        if (lineStartLine_ == line_) {
            return lineStart_;
        }
        std::size_t start = countedUpTo_;
        while (start > lineStartFloor_ && !isLineEnd(text_[start - 1])) {
            --start;
        }
        lineStartFloor_ = countedUpTo_;
        lineStartLine_ = line_;
        lineStart_ = start;
        return start;
    }

    // The offset just past the line end of the last lineAt() position's line; remembered per
    // line, so many marks on one long line do not rescan it.
    std::size_t currentLineNextStart(std::size_t from) {
        if (nextLineStartLine_ == line_) {
            return nextLineStart_;
        }
        std::size_t end = from;
        while (end < text_.size() && !isLineEnd(text_[end])) {
            ++end;
        }
        if (end < text_.size()) {
            end += (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1;
        }
        nextLineStartLine_ = line_;
        nextLineStart_ = end;
        return end;
    }

    // "@proc NAME": closes every open procedure, as the file's last line would, and opens NAME.
    void openProcedure(const Mark& mark, std::size_t line) {
        if (mark.name.empty()) {
            complaints_.addAtLine(line, "@proc without a procedure name; ignored");
            return;
        }
        const std::size_t lineStart = currentLineStart();
        for (const OpenProcedure& open : open_) {
            if (open.index) {
                source_.procedures_[*open.index].end = lineStart;
            }
        }
        closeEveryProcedure(line - 1);
        startProcedure(mark, line, lineStart);
    }

    // "@nested NAME": opens NAME inside the innermost open procedure, which goes on around it.
    void openNestedProcedure(const Mark& mark, std::size_t line) {
        if (mark.name.empty()) {
            complaints_.addAtLine(line, "@nested without a procedure name; ignored");
            return;
        }
        if (!insideAProcedure()) {
            complaints_.addAtLine(line, "@nested " + complaintPiece(mark.name) +
                                            " outside any procedure; ignored");
            return;
        }
        if (!open_.back().index) {
            open_.push_back({}); // ignored with the procedure it is nested in
            return;
        }
        startProcedure(mark, line, currentLineStart());
    }

    void startProcedure(const Mark& mark, std::size_t line, std::size_t lineStart) {
        const std::string_view name = mark.name;
        if (const auto first = namedProcedures_.find(name); first != namedProcedures_.end()) {
            complaints_.addAtLine(line, "procedure " + complaintPiece(name) +
                                            " annotated a second time (first at line " +
                                            std::to_string(source_.procedures_[*first].firstLine) +
                                            "); this one and its lines ignored");
            open_.push_back({});
            return;
        }
        // A line that ends one procedure and opens the next belongs to the next.
        for (const std::size_t closed : closedSinceLastOpened_) {
            std::size_t& end = source_.procedures_[closed].end;
            end = std::min(end, lineStart);
        }
        closedSinceLastOpened_.clear();
        source_.procedures_.push_back({name, lineStart, text_.size(), line, nullptr, {}, {}, {}});
        namedProcedures_.insert(source_.procedures_.size() - 1);
        open_.push_back({source_.procedures_.size() - 1, std::nullopt, 0});
    }

    // "@endproc": closes the innermost open procedure, and lines it left out with it.
    void closeProcedure(const Mark& mark, std::size_t line) {
        if (!insideAProcedure()) {
            complaints_.addAtLine(line, "@endproc with no open procedure; ignored");
            return;
        }
        const OpenProcedure open = open_.back();
        open_.pop_back();
        if (!open.index) {
            return;
        }
        Procedure& procedure = source_.procedures_[*open.index];
        procedure.end = currentLineNextStart(mark.end);
        closedSinceLastOpened_.push_back(*open.index);
        if (open.leftOutFrom) {
            complaints_.addAtLine(line, "warning: @endproc ends the lines left out by the @hide "
                                        "of line " +
                                            std::to_string(*open.leftOutFrom));
            procedure.leftOut.push_back({*open.leftOutFrom, line});
        }
    }

    // Closes every open procedure where the file's line `lastLine` ends them, at a "@proc" or
    // at the end of the file. Lines one leaves out that no "@endhide" ended run to its end.
    void closeEveryProcedure(std::size_t lastLine) {
        for (const OpenProcedure& open : open_) {
            if (!open.index || !open.leftOutFrom) {
                continue;
            }
            Procedure& procedure = source_.procedures_[*open.index];
            const std::size_t first = *open.leftOutFrom;
            if (lastLine < first) {
                complaints_.addAtLine(first, "warning: @hide without @endhide; ignored");
                continue;
            }
            complaints_.addAtLine(first, "warning: @hide without @endhide leaves out the rest of "
                                         "procedure " +
                                             complaintPiece(procedure.name) + " (lines " +
                                             std::to_string(first) + " to " +
                                             std::to_string(lastLine) + ")");
            procedure.leftOut.push_back({first, lastLine});
        }
        open_.clear();
    }

    // "@hide": the innermost procedure's lines from this one on are left out of its view.
    void startLeavingOut(std::size_t line) {
        if (!insideAProcedure()) {
            complaints_.addAtLine(line, "@hide outside any procedure; ignored");
            return;
        }
        Procedure* procedure = innermost();
        if (procedure == nullptr) {
            return;
        }
        OpenProcedure& open = open_.back();
        if (open.leftOutFrom) {
            complaints_.addAtLine(line, "@hide inside lines already left out by the @hide of "
                                        "line " +
                                            std::to_string(*open.leftOutFrom) + "; ignored");
            return;
        }
        // After an "@endhide" on the same line, which left that line out already: the lines left
        // out go on from where they began, rather than begin again on a line they hold.
        if (!procedure->leftOut.empty() && procedure->leftOut.back().last == line) {
            open.leftOutFrom = procedure->leftOut.back().first;
            procedure->leftOut.pop_back();
            return;
        }
        open.leftOutFrom = line;
        // The tags before the mark stand on a line left out too.
        if (!procedure->tags) {
            return;
        }
        RegionTags& tags = *procedure->tags;
        const std::size_t lineInProcedure = line - procedure->firstLine;
        std::size_t onThisLine = tags.size();
        while (onThisLine > 0 && tags.lineAt(onThisLine - 1) == lineInProcedure) {
            --onThisLine;
        }
        for (std::size_t tag = onThisLine; tag < tags.size(); ++tag) {
            complainOfTagLeftOut("@" + std::to_string(tags.regionAt(tag)), line);
        }
        tags.eraseFrom(onThisLine);
    }

    // "@endhide": ends the lines the innermost procedure's "@hide" left out, this one included.
    void stopLeavingOut(std::size_t line) {
        Procedure* procedure = innermost();
        if (insideAProcedure() && procedure == nullptr) {
            return; // inside a procedure that is ignored
        }
        if (procedure == nullptr || !open_.back().leftOutFrom) {
            complaints_.addAtLine(line, "@endhide with no open @hide; ignored");
            return;
        }
        OpenProcedure& open = open_.back();
        procedure->leftOut.push_back({*open.leftOutFrom, line});
        open.leftOutFrom.reset();
        open.lastLeftOutEnd = line;
    }

    void complainOfTagLeftOut(std::string_view tag, std::size_t line) {
        if (!complaints_.nextIsWritten()) {
            complaints_.addUnwritten(Severity::Complaint);
            return;
        }
        complaints_.addAtLine(line, "region tag " + complaintPiece(tag, 40) +
                                        " inside lines left out by @hide; ignored");
    }

    // An "@" that is no mark but looks meant as one: a warning, which changes nothing that
    // loads. A tag-like one counts only inside a procedure, where a tag would; a mark word in the
    // wrong case anywhere, as a procedure it misses goes missing from the browser.
    void warnOfNearMiss(std::size_t at) {
        const NearMiss miss = nearMissAt(text_, at);
        if (miss.kind == NearMissKind::None ||
            (miss.kind == NearMissKind::RegionTag && innermost() == nullptr)) {
            return;
        }
        const std::size_t line = lineAt(at);
        if (!complaints_.nextIsWritten()) {
            complaints_.addUnwritten(Severity::Warning);
            return;
        }
        const std::string_view what =
            miss.kind == NearMissKind::RegionTag ? "is not a region tag" : "is not a mark";
        complaints_.addAtLine(
            line, std::string(warningPrefix) + "\"" + complaintPiece(miss.written, 40) + "\" " +
                      std::string(what) + " (write \"" + complaintPiece(miss.meant, 40) + "\")");
    }

    // The region number `digits` stands for, or nothing (and a complaint) above the largest.
    std::optional<RegionNumber> regionNumber(std::string_view digits, std::size_t line) {
        const std::optional<RegionNumber> region = regionNumberOf(digits);
        if (!region) {
            complaints_.addAtLine(line, "region number " + complaintPiece(digits, 40) +
                                            " is above " + std::to_string(largestRegionNumber) +
                                            "; ignored");
        }
        return region;
    }

    // "@caption N TEXT" and "@note N TEXT": the innermost procedure's text for region N, joined
    // to what earlier marks of the same kind gave that region.
    void addRegionText(const Mark& mark, std::size_t line) {
        const bool isCaption = mark.kind == MarkKind::Caption;
        const std::string_view markWord = isCaption ? "@caption" : "@note";
        if (mark.number.empty()) {
            complaints_.addAtLine(line,
                                  std::string(markWord) + " without a region number; ignored");
            return;
        }
        if (!insideAProcedure()) {
            complaints_.addAtLine(line, (isCaption ? "caption for region " : "note for region ") +
                                            complaintPiece(mark.number, 40) +
                                            " outside any procedure; ignored");
            return;
        }
        Procedure* procedure = innermost();
        if (procedure == nullptr || mark.name.empty()) {
            return;
        }
        const std::optional<RegionNumber> region = regionNumber(mark.number, line);
        if (!region) {
            return;
        }
        std::vector<RegionText>& texts = isCaption ? procedure->captions : procedure->notes;
        const auto same = std::find_if(texts.begin(), texts.end(), [&](const RegionText& text) {
            return text.region == *region;
        });
        std::string text = printable(mark.name);
        if (same == texts.end()) {
            cutIfTooLong(text);
            texts.push_back({*region, line, std::move(text)});
        } else if (same->text.size() <= shownLineCutBytes) {
            same->text += ' ';
            same->text += text;
            cutIfTooLong(same->text);
        }
    }

    void tagRegions(const Mark& mark, std::size_t line) {
        const std::string_view tag =
            std::string_view(text_).substr(mark.begin, mark.end - mark.begin);
        if (!insideAProcedure()) {
            if (!complaints_.nextIsWritten()) {
                complaints_.addUnwritten(Severity::Complaint);
                return;
            }
            complaints_.addAtLine(line, "region tag " + complaintPiece(tag, 40) +
                                            " outside any procedure; ignored");
            return;
        }
        Procedure* procedure = innermost();
        if (procedure == nullptr) {
            return;
        }
        if (open_.back().leftOutFrom || open_.back().lastLeftOutEnd == line) {
            complainOfTagLeftOut(tag, line);
            return;
        }
        if (!procedure->tags) {
            procedure->tags = std::make_shared<RegionTags>();
        }
        RegionTags& tags = *procedure->tags;
        forEachNumberOf(tag, [&](std::string_view digits) {
            if (const auto region = regionNumber(digits, line)) {
                tags.add(line - procedure->firstLine, *region);
            }
        });
    }

    AnnotatedSource& source_;
    std::string_view text_;
    Complaints complaints_;

    std::size_t countedUpTo_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStartFloor_ = 0;
    std::size_t lineStartLine_ = 1;
    std::size_t lineStart_ = 0;
    std::size_t nextLineStartLine_ = 0;
    std::size_t nextLineStart_ = 0;

    std::vector<OpenProcedure> open_;
    // Procedures closed since one was last opened: one closed on the line that opens the next
    // ends before that line.
    std::vector<std::size_t> closedSinceLastOpened_;
    bool nulReported_ = false;
    // The procedures by name, without a second copy of each: a procedure's index stands for its
    // name, and a name looks it up.
    struct NameOfIndex {
        using is_transparent = void;
        const std::vector<Procedure>* procedures;
        std::string_view operator()(std::size_t index) const { return (*procedures)[index].name; }
        std::string_view operator()(std::string_view name) const { return name; }
    };
    struct HashOfName : NameOfIndex {
        template <typename Key> std::size_t operator()(const Key& key) const {
            return std::hash<std::string_view>()(NameOfIndex::operator()(key));
        }
    };
    struct SameName : NameOfIndex {
        template <typename Left, typename Right>
        bool operator()(const Left& left, const Right& right) const {
            return NameOfIndex::operator()(left) == NameOfIndex::operator()(right);
        }
    };
    std::unordered_set<std::size_t, HashOfName, SameName> namedProcedures_{
        0, HashOfName{{&source_.procedures_}}, SameName{{&source_.procedures_}}};
};

AnnotatedSource AnnotatedSource::parse(std::string_view bytes, std::string_view fileName,
                                       const ComplaintSink& complain, Scanning scanning) {
    const bool inParts = scanning == Scanning::InParts ||
                         (scanning == Scanning::Automatic && bytes.size() >= filePartsFromBytes &&
                          helperThreads() > 1);
    std::vector<PartReading> parts;
    if (inParts) {
        parts =
            readInParts(bytes, scanning == Scanning::InParts ? partsOfEveryFile : helperThreads(),
                        helperThreads());
    }
    AnnotatedSource source;
    Parser(source, bytes, fileName, complain).run(inParts ? &parts : nullptr);
    source.keepProceduresOf(bytes);
    for (Procedure& procedure : source.procedures_) {
        if (procedure.tags) {
            procedure.tags->trim();
        }
    }
    source.namesInOrder_.resize(source.procedures_.size());
    std::iota(source.namesInOrder_.begin(), source.namesInOrder_.end(), std::size_t{0});
    std::sort(source.namesInOrder_.begin(), source.namesInOrder_.end(),
              [&procedures = source.procedures_](std::size_t left, std::size_t right) {
                  return procedures[left].name < procedures[right].name;
              });
    return source;
}

void AnnotatedSource::keepProceduresOf(std::string_view file) {
    // Runs of bytes to copy: neighbouring procedures are one run.
    struct Run {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t length = 0;
    };
    std::vector<Run> runs;
    std::size_t kept = 0;
    // Where each name stands from the start of its procedure's bytes, which move. A procedure
    // that a "@proc" later on its own line cut to nothing still keeps the bytes of its name.
    std::vector<std::size_t> nameOffsets;
    nameOffsets.reserve(procedures_.size());
    for (const Procedure& procedure : procedures_) {
        nameOffsets.push_back(static_cast<std::size_t>(procedure.name.data() - file.data()) -
                              procedure.begin);
    }
    for (std::size_t index = 0; index < procedures_.size(); ++index) {
        Procedure& procedure = procedures_[index];
        const std::size_t length = procedure.end - procedure.begin;
        const std::size_t copiedEnd =
            std::max(procedure.end, procedure.begin + nameOffsets[index] + procedure.name.size());
        const std::size_t copied = copiedEnd - procedure.begin;
        // A nested procedure lies in the bytes of the procedure around it, kept already.
        if (!runs.empty() && procedure.begin < runs.back().from + runs.back().length) {
            Run& run = runs.back();
            const std::size_t runEnd = run.from + run.length;
            if (copiedEnd > runEnd) {
                run.length += copiedEnd - runEnd;
                kept += copiedEnd - runEnd;
            }
            procedure.begin = run.to + (procedure.begin - run.from);
            procedure.end = procedure.begin + length;
            continue;
        }
        if (!runs.empty() && runs.back().from + runs.back().length == procedure.begin) {
            runs.back().length += copied;
        } else {
            runs.push_back({procedure.begin, kept, copied});
        }
        procedure.begin = kept;
        procedure.end = kept + length;
        kept += copied;
    }
    // Left unwritten until the copy: the threads below then each make their own pages.
    std::shared_ptr<char[]> bytes(new char[kept]);
    const unsigned parts = kept >= bytesCopiedOnThreads ? helperThreads() : 1;
    runInParts(parts, [&](unsigned part) {
        const std::size_t sliceBegin = kept * part / parts;
        const std::size_t sliceEnd = kept * (part + 1) / parts;
        auto run = std::upper_bound(runs.begin(), runs.end(), sliceBegin,
                                    [](std::size_t at, const Run& next) { return at < next.to; });
        if (run != runs.begin()) {
            --run;
        }
        for (; run != runs.end() && run->to < sliceEnd; ++run) {
            const std::size_t begin = std::max(sliceBegin, run->to);
            const std::size_t end = std::min(sliceEnd, run->to + run->length);
            if (begin < end) {
                std::memcpy(bytes.get() + begin, file.data() + run->from + (begin - run->to),
                            end - begin);
            }
        }
    });
    for (std::size_t index = 0; index < procedures_.size(); ++index) {
        Procedure& procedure = procedures_[index];
        procedure.name = {bytes.get() + procedure.begin + nameOffsets[index],
                          procedure.name.size()};
    }
    procedureBytes_ = std::move(bytes);
}

std::string_view AnnotatedSource::textOf(const Procedure& procedure) const {
    return {procedureBytes_.get() + procedure.begin, procedure.end - procedure.begin};
}

std::string_view AnnotatedSource::procedureText(std::string_view name) const {
    const Procedure* procedure = find(name);
    return procedure == nullptr ? std::string_view() : textOf(*procedure);
}

const AnnotatedSource::Procedure* AnnotatedSource::find(std::string_view name) const {
    const auto found = std::lower_bound(namesInOrder_.begin(), namesInOrder_.end(), name,
                                        [this](std::size_t index, std::string_view wanted) {
                                            return procedures_[index].name < wanted;
                                        });
    if (found == namesInOrder_.end() || procedures_[*found].name != name) {
        return nullptr;
    }
    return &procedures_[*found];
}

std::vector<std::string> AnnotatedSource::procedureNames() const {
    std::vector<std::string> names;
    names.reserve(procedures_.size());
    for (const Procedure& procedure : procedures_) {
        names.emplace_back(procedure.name);
    }
    return names;
}

std::string AnnotatedSource::bidirectionalControlNotice(std::string_view fileName) const {
    if (!firstBidirectionalControlLine_) {
        return "";
    }
    return printable(fileName) + ":" + std::to_string(*firstBidirectionalControlLine_) +
           ": holds bidirectional control characters\n";
}

namespace {

std::string_view textOfRegion(std::span<const AnnotatedSource::RegionText> texts,
                              RegionNumber region) {
    for (const AnnotatedSource::RegionText& text : texts) {
        if (text.region == region) {
            return text.text;
        }
    }
    return {};
}

} // namespace

std::string_view AnnotatedSource::captionOf(std::string_view name, RegionNumber region) const {
    return textOfRegion(captionsOf(name), region);
}

std::string_view AnnotatedSource::noteOf(std::string_view name, RegionNumber region) const {
    return textOfRegion(notesOf(name), region);
}

std::span<const AnnotatedSource::RegionText>
AnnotatedSource::captionsOf(std::string_view name) const {
    const Procedure* procedure = find(name);
    return procedure == nullptr ? std::span<const RegionText>() : procedure->captions;
}

std::span<const AnnotatedSource::RegionText> AnnotatedSource::notesOf(std::string_view name) const {
    const Procedure* procedure = find(name);
    return procedure == nullptr ? std::span<const RegionText>() : procedure->notes;
}

std::span<const LeftOutLines> AnnotatedSource::leftOutLinesOf(std::string_view name) const {
    const Procedure* procedure = find(name);
    return procedure == nullptr ? std::span<const LeftOutLines>() : procedure->leftOut;
}

bool AnnotatedSource::hasProcedure(std::string_view name) const {
    return find(name) != nullptr;
}

std::vector<RegionNumber> AnnotatedSource::regionsOf(std::string_view name) const {
    const Procedure* procedure = find(name);
    if (procedure == nullptr) {
        return {};
    }
    std::vector<RegionNumber> regions;
    if (!procedure->tags) {
        return regions;
    }
    const RegionTags& tags = *procedure->tags;
    regions.reserve(tags.size());
    for (std::size_t tag = 0; tag < tags.size(); ++tag) {
        regions.push_back(tags.regionAt(tag));
    }
    return regions;
}

ProcedureLines AnnotatedSource::linesOf(std::string_view name) const {
    const Procedure* procedure = find(name);
    if (procedure == nullptr) {
        return {};
    }
    // The procedure alone: it begins at the start of a line and ends after a line end or at the
    // end of the file, so its marks read as they did in the whole file.
    static const auto noTags = std::make_shared<const RegionTags>();
    return ProcedureLines::index(textOf(*procedure), procedureBytes_, procedure->firstLine,
                                 procedure->tags ? procedure->tags : noTags, procedure->leftOut,
                                 {hasCarriageReturn_, firstBidirectionalControlLine_.has_value()});
}

std::vector<ShownLine> AnnotatedSource::shownLines(std::string_view name) const {
    return linesOf(name).all();
}

} // namespace sourcepane
