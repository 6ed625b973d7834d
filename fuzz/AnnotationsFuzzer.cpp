// Fuzzes the annotation parser: parses any bytes, reads everything back and checks what must hold.
#include "sourcepane/AnnotatedSource.h"
#include "sourcepane/PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t complaints = 0;
    const AnnotatedSource source = AnnotatedSource::parse(
        bytes, [&complaints](std::string_view line) { checkComplaint(line, complaints); });
    require(complaints <= sourcepane::maxComplaintsPerFile + 1, "complaints are limited");
    require(source.bytes() == bytes, "the file's bytes are kept whole");

    const std::vector<std::string_view> fileLines = splitLines(source.bytes());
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
    }
    require(!source.hasProcedure(std::string(1, '\0') + "no such"),
            "an unlisted name is not found");
    return 0;
}
