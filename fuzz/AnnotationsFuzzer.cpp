// Fuzzes the annotation parser: parses any bytes every way, reads everything back, checks the rest.
#include "io/SourceStream.h"
#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/annotations/LineScan.h"
#include "sourcepane/annotations/PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The name every complaint begins with, holding a control byte that must come out printable.
constexpr std::string_view fuzzedFileName = "fuzz\x1b.c";
constexpr std::string_view complaintPrefix = "fuzz\\x1b.c:";

using sourcepane::AnnotatedSource;
using sourcepane::RegionNumber;
using sourcepane::ShownLine;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The file's lines split independently of the parser: "\n", "\r\n" and a lone "\r" end a line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\n' && text[index] != '\r') {
            continue;
        }
        lines.push_back(text.substr(begin, index - begin));
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n') {
            ++index;
        }
        begin = index + 1;
    }
    if (begin < text.size()) {
        lines.push_back(text.substr(begin));
    }
    return lines;
}

// The number of the first of `lines` that holds a bidirectional control, found byte by byte.
std::optional<std::size_t>
firstLineWithABidirectionalControl(const std::vector<std::string_view>& lines) {
    for (std::size_t index = 0; index < lines.size(); ++index) {
        for (std::size_t at = 0; at < lines[index].size(); ++at) {
            if (sourcepane::isBidirectionalControlAt(lines[index], at)) {
                return index + 1;
            }
        }
    }
    return std::nullopt;
}

bool holdsABidirectionalControl(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (sourcepane::isBidirectionalControlAt(text, at)) {
            return true;
        }
    }
    return false;
}

void checkComplaint(std::string_view line, std::size_t& count) {
    ++count;
    require(!line.empty() && line.back() == '\n', "a complaint is one line ending in a line end");
    require(line.find('\n') == line.size() - 1, "a complaint holds one line end only");
    require(line.find('\r') == std::string_view::npos, "a complaint holds no carriage return");
    require(!holdsABidirectionalControl(line), "a complaint holds no bidirectional control");
    require(line.starts_with(complaintPrefix), "a complaint begins with the printable file name");
}

// Captions and notes are one printable line each, cut like a shown line, each region's once,
// with the line of its first mark. Region numbers above 9 are rare in fuzzed input; these are
// the ones a caption or note mark is likely to name.
void checkRegionTexts(std::span<const AnnotatedSource::RegionText> texts,
                      std::string_view (AnnotatedSource::*textOf)(std::string_view, RegionNumber)
                          const,
                      const AnnotatedSource& source, const std::string& name, std::size_t lines) {
    const std::size_t longest =
        sourcepane::shownLineCutBytes + sourcepane::shownLineCutMark.size() + 1;
    std::set<RegionNumber> regions;
    for (const AnnotatedSource::RegionText& text : texts) {
        require(regions.insert(text.region).second, "one caption or note a region");
        require(text.line >= 1 && text.line <= std::max<std::size_t>(lines, 1),
                "a caption or note names a line of the file");
        require(text.text.size() <= longest, "a caption or note is cut at the limit");
        require(text.text.find_first_of("\r\n") == std::string_view::npos,
                "a caption or note holds no line end");
        require(!holdsABidirectionalControl(text.text),
                "a caption or note holds no bidirectional control");
        require(!text.text.empty() && text.text.front() != ' ' && text.text.back() != ' ',
                "a caption or note has no blanks around it");
    }
    for (RegionNumber region = 0; region < 10; ++region) {
        require((source.*textOf)(name, region).empty() != (regions.count(region) == 1),
                "a region's caption or note is the one listed");
    }
}

void checkShownLines(const std::vector<ShownLine>& shown, const std::vector<RegionNumber>& tagged,
                     const std::vector<std::string_view>& fileLines) {
    const std::set<RegionNumber> taggedSet(tagged.begin(), tagged.end());
    const std::size_t longest = sourcepane::shownLineCutBytes + sourcepane::shownLineCutMark.size();
    std::uint32_t previous = 0;
    for (const ShownLine& line : shown) {
        require(line.lineNumber > previous, "shown line numbers ascend");
        require(line.lineNumber <= std::max<std::size_t>(fileLines.size(), 1),
                "a shown line is a line of the file");
        previous = line.lineNumber;
        if (line.linesLeftOut > 0) {
            // The line that stands for lines left out: the lines it stands for are in the file,
            // are not shown, and belong to no region.
            require(line.text == sourcepane::leftOutText(line.linesLeftOut),
                    "lines left out are shown as one line saying how many");
            require(line.regions.empty(), "lines left out belong to no region");
            previous = line.lineNumber + line.linesLeftOut - 1;
            require(previous <= std::max<std::size_t>(fileLines.size(), 1),
                    "lines left out are lines of the file");
            require(fileLines[line.lineNumber - 1].find("@hide") != std::string_view::npos,
                    "lines left out start at a line holding @hide");
            continue;
        }
        require(std::is_sorted(line.regions.begin(), line.regions.end()), "regions ascend");
        require(std::adjacent_find(line.regions.begin(), line.regions.end()) == line.regions.end(),
                "each region once per line");
        for (RegionNumber region : line.regions) {
            require(taggedSet.count(region) == 1, "a shown region is tagged in the procedure");
        }
        require(line.text.size() <= longest, "a shown line is cut at the limit");
        require(line.text.find_first_of("\r\n") == std::string::npos,
                "a shown line holds no line end");
        require(!holdsABidirectionalControl(line.text),
                "a shown line holds no bidirectional control");
        if (line.lineNumber > fileLines.size()) {
            continue; // the empty last line of an empty file
        }
        const std::string_view fileLine = fileLines[line.lineNumber - 1];
        if (fileLine.find('@') == std::string_view::npos) {
            // Without an "@" there is no mark to take out: the line is shown as it is, its
            // bidirectional controls escaped.
            std::string visible(fileLine);
            sourcepane::makeBidirectionalControlsVisible(visible);
            if (visible.size() <= sourcepane::shownLineCutBytes) {
                require(line.text == visible, "a line without marks is shown as it is");
            } else {
                require(line.text.ends_with(sourcepane::shownLineCutMark),
                        "a cut line carries the mark");
            }
        }
    }
}

// The bytes in memory that ends where the input does, at a page that may not be read: a parse
// that looked one byte past its input would crash here (sanitizers do not watch a mapping).
class BytesBeforeAGuardPage {
public:
    explicit BytesBeforeAGuardPage(std::string_view bytes) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t pages = (bytes.size() + page - 1) / page;
        length_ = (pages + 1) * page;
        void* mapping =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        require(mapping != MAP_FAILED, "memory for the input");
        mapping_ = static_cast<char*>(mapping);
        require(::mprotect(mapping_ + pages * page, page, PROT_NONE) == 0, "a guard page");
        char* begin = mapping_ + pages * page - bytes.size();
        std::memcpy(begin, bytes.data(), bytes.size());
        view_ = std::string_view(begin, bytes.size());
    }
    ~BytesBeforeAGuardPage() { ::munmap(mapping_, length_); }
    BytesBeforeAGuardPage(const BytesBeforeAGuardPage&) = delete;
    BytesBeforeAGuardPage& operator=(const BytesBeforeAGuardPage&) = delete;
    std::string_view view() const { return view_; }

private:
    char* mapping_ = nullptr;
    std::size_t length_ = 0;
    std::string_view view_;
};

struct Parsed {
    AnnotatedSource source;
    std::vector<std::string> complaints;
};

Parsed parse(std::string_view bytes, sourcepane::Scanning scanning) {
    Parsed parsed;
    parsed.source = AnnotatedSource::parse(
        bytes, fuzzedFileName,
        [&parsed](std::string_view line) { parsed.complaints.emplace_back(line); }, scanning);
    return parsed;
}

// Everything a parse tells, for comparing two.
bool sameParse(const Parsed& left, const Parsed& right) {
    if (left.complaints != right.complaints ||
        left.source.firstBidirectionalControlLine() !=
            right.source.firstBidirectionalControlLine() ||
        left.source.procedureNames() != right.source.procedureNames()) {
        return false;
    }
    for (const std::string& name : left.source.procedureNames()) {
        if (left.source.regionsOf(name) != right.source.regionsOf(name) ||
            left.source.shownLines(name) != right.source.shownLines(name) ||
            left.source.procedureText(name) != right.source.procedureText(name) ||
            !std::ranges::equal(left.source.leftOutLinesOf(name),
                                right.source.leftOutLinesOf(name))) {
            return false;
        }
        for (RegionNumber region = 0; region < 10; ++region) {
            if (left.source.captionOf(name, region) != right.source.captionOf(name, region) ||
                left.source.noteOf(name, region) != right.source.noteOf(name, region)) {
                return false;
            }
        }
    }
    return true;
}

// Each procedure's kept bytes stand in the file as they are: whole lines, in file order of their
// first lines (a nested procedure's inside its outer one's). The same bytes may also stand
// earlier inside other lines ("k@proc Q" is no mark, "@proc Q" on the next line is), so the
// search goes on to the first place where they are whole lines.
bool startsALine(std::string_view bytes, std::size_t at) {
    return at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == '\r';
}

bool endsALine(std::string_view bytes, std::size_t end) {
    return end == bytes.size() || bytes[end - 1] == '\n' || bytes[end - 1] == '\r';
}

void checkKeptBytes(const AnnotatedSource& source, std::string_view bytes) {
    std::size_t from = 0;
    for (const std::string& name : source.procedureNames()) {
        const std::string_view kept = source.procedureText(name);
        if (kept.empty()) {
            continue; // opened and closed on one line by the next "@proc"
        }
        std::size_t at = bytes.find(kept, from);
        while (at != std::string_view::npos &&
               !(startsALine(bytes, at) && endsALine(bytes, at + kept.size()))) {
            at = bytes.find(kept, at + 1);
        }
        require(at != std::string_view::npos, "a procedure's bytes are whole lines of the file");
        from = at;
    }
}

// The vector line count of every width agrees with one read byte by byte.
void checkLineScans(std::string_view bytes) {
    using sourcepane::Watch;
    const Watch both = Watch::NulBytes | Watch::BidirectionalControls;
    std::size_t lineEnds = 0;
    std::optional<std::size_t> firstNul;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0' && !firstNul) {
            firstNul = at;
        }
        lineEnds += bytes[at] == '\n' ||
                    (bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n'));
    }
    for (auto width : {sourcepane::VectorWidth::Bytes16, sourcepane::VectorWidth::Bytes32}) {
        if (!sourcepane::canScanWith(width)) {
            continue;
        }
        for (auto before :
             {sourcepane::CarriageReturns::NoneSeen, sourcepane::CarriageReturns::Seen}) {
            const auto all =
                sourcepane::scanLineEnds(bytes, 0, bytes.size(), Watch::Nothing, before, width);
            require(all.lineEnds == lineEnds && all.stop == bytes.size(),
                    "every width counts the line ends");
            const auto watched =
                sourcepane::scanLineEnds(bytes, 0, bytes.size(), both, before, width);
            require(watched.found != sourcepane::Found::NulByte || watched.stop == firstNul,
                    "a scan stops at the first NUL byte");
        }
    }
}

// The same bytes read the program's way: from a file, mapped (a memory file stands in for one
// on disk), its bytes copied out before the mapping goes.
Parsed parseMapped(std::string_view bytes) {
    static const int file = ::memfd_create("annotations-fuzzer", MFD_CLOEXEC);
    require(file >= 0, "a memory file");
    require(::ftruncate(file, 0) == 0 &&
                ::pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
            "the input written to the memory file");
    auto stream = io::SourceStream::open("/proc/self/fd/" + std::to_string(file));
    Parsed parsed;
    parsed.source = stream.readWith([&parsed](std::string_view mapped) {
        parsed.complaints.clear();
        return AnnotatedSource::parse(mapped, fuzzedFileName, [&parsed](std::string_view line) {
            parsed.complaints.emplace_back(line);
        });
    });
    return parsed;
}

// A window's worth of plain lines, so the input straddles the edge between the first two windows
// a part of a large file is read in.
std::string behindAWindowOfPlainLines(std::string_view bytes) {
    constexpr std::size_t window = std::size_t{64} << 10;
    static const std::string plainLines = [] {
        std::string text;
        for (std::size_t index = 0; index < window; ++index) {
            text += index % 37 == 36 ? '\n' : 'x';
        }
        return text;
    }();
    std::string text = plainLines.substr(0, window - bytes.size() / 2);
    text.append(bytes);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BytesBeforeAGuardPage input(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view bytes = input.view();
    std::size_t complaints = 0;
    const AnnotatedSource source =
        AnnotatedSource::parse(bytes, fuzzedFileName, [&complaints](std::string_view line) {
            checkComplaint(line, complaints);
        });
    require(complaints <= sourcepane::maxComplaintsPerFile + 1, "complaints are limited");
    checkKeptBytes(source, bytes);
    checkLineScans(bytes);

    const std::vector<std::string_view> fileLines = splitLines(bytes);
    require(source.firstBidirectionalControlLine() == firstLineWithABidirectionalControl(fileLines),
            "the first line holding a bidirectional control is found");
    const std::vector<std::string> names = source.procedureNames();
    require(std::set<std::string>(names.begin(), names.end()).size() == names.size(),
            "each name once");
    for (const std::string& name : names) {
        require(source.hasProcedure(name), "a listed name is found");
        const std::vector<RegionNumber> regions = source.regionsOf(name);
        for (RegionNumber region : regions) {
            require(region <= sourcepane::largestRegionNumber, "region numbers are in range");
        }
        checkShownLines(source.shownLines(name), regions, fileLines);
        checkRegionTexts(source.captionsOf(name), &AnnotatedSource::captionOf, source, name,
                         fileLines.size());
        checkRegionTexts(source.notesOf(name), &AnnotatedSource::noteOf, source, name,
                         fileLines.size());
        const auto leftOut = source.leftOutLinesOf(name);
        for (std::size_t block = 0; block < leftOut.size(); ++block) {
            require(leftOut[block].first <= leftOut[block].last, "lines left out run forwards");
            require(block == 0 || leftOut[block - 1].last < leftOut[block].first,
                    "lines left out ascend and stand apart");
        }
    }
    require(!source.hasProcedure(std::string(1, '\0') + "no such"),
            "an unlisted name is not found");

    const Parsed inMemory = parse(bytes, sourcepane::Scanning::OneThread);
    require(sameParse(parseMapped(bytes), inMemory), "a mapped file parses as its bytes do");
    const std::string large = behindAWindowOfPlainLines(bytes);
    require(sameParse(parse(large, sourcepane::Scanning::InParts),
                      parse(large, sourcepane::Scanning::OneThread)),
            "read in parts on threads, a file gives what one pass gives");
    require(sameParse(parse(bytes, sourcepane::Scanning::InParts), inMemory),
            "cut into parts at nearly every line end, the bytes give what one pass gives");
    return 0;
}
