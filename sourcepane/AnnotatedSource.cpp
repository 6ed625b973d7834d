// Reads the procedure and region marks of an annotated file and builds the lines a pane shows.
#include "AnnotatedSource.h"

#include "LineScan.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace sourcepane {

namespace {

bool isAsciiLetterOrDigit(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9');
}

bool isWordByte(char byte) {
    return isAsciiLetterOrDigit(byte) || byte == '_';
}
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}
bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}
bool isLineEnd(char byte) {
    return byte == '\n' || byte == '\r';
}

// The largest cut at or before `limit` that splits no UTF-8 character of `text` in two. Bytes
// that are not valid UTF-8 are cut where they are.
std::size_t characterBoundaryAtOrBefore(std::string_view text, std::size_t limit) {
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        const auto byte = static_cast<unsigned char>(text[limit - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return back < length ? limit - back : limit;
    }
    return limit;
}

constexpr std::string_view commentClosers[] = {"*/", "*)", "}", "-->"};

// The length of the comment closer that starts at `at`, or 0.
std::size_t closerLengthAt(std::string_view text, std::size_t at) {
    for (std::string_view closer : commentClosers) {
        if (text.compare(at, closer.size(), closer) == 0) {
            return closer.size();
        }
    }
    return 0;
}

bool endsMarkWord(std::string_view text, std::size_t at) {
    return at == text.size() || isBlank(text[at]) || isLineEnd(text[at]) ||
           closerLengthAt(text, at) > 0;
}

bool endsRegionNumber(std::string_view text, std::size_t at) {
    return endsMarkWord(text, at) || text[at] == ',';
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

enum class MarkKind { None, Procedure, EndProcedure, RegionTag, Caption };

struct Mark {
    MarkKind kind = MarkKind::None;
    std::size_t begin = 0; // the "@"
    std::size_t end = 0;   // just past the bytes the mark takes out of its line
    // Procedure: the name, empty when the "@proc" has none. Caption: the caption's text, blanks
    // around it dropped.
    std::string_view name;
    std::string_view number; // Caption only: the region's digits, empty when it has none
};

// The name after "@proc" ends at a blank or a line end; one glued comment closer is not part of
// it, so "{@proc Swap}" and "/* @proc Swap*/" both name Swap.
std::string_view withoutGluedCloser(std::string_view name) {
    for (std::string_view closer : commentClosers) {
        if (name.size() >= closer.size() && name.ends_with(closer)) {
            return name.substr(0, name.size() - closer.size());
        }
    }
    return name;
}

Mark readProcedureMark(std::string_view text, std::size_t at, std::size_t wordEnd) {
    Mark mark{MarkKind::Procedure, at, wordEnd, {}, {}};
    std::size_t nameBegin = wordEnd;
    while (nameBegin < text.size() && isBlank(text[nameBegin])) {
        ++nameBegin;
    }
    if (nameBegin == wordEnd) {
        // "@proc" glued to a closer or at a line end: no name follows.
        return mark;
    }
    std::size_t nameEnd = nameBegin;
    while (nameEnd < text.size() && !isBlank(text[nameEnd]) && !isLineEnd(text[nameEnd])) {
        ++nameEnd;
    }
    mark.name = withoutGluedCloser(text.substr(nameBegin, nameEnd - nameBegin));
    if (!mark.name.empty()) {
        mark.end = nameBegin + mark.name.size();
    }
    return mark;
}

// A tag is "@" and digits, then any commas glued on, each optionally followed by more digits
// that end where a number may end.
Mark readRegionTag(std::string_view text, std::size_t at) {
    std::size_t end = skipDigits(text, at + 1);
    if (!endsRegionNumber(text, end)) {
        return {};
    }
    while (end < text.size()) {
        if (text[end] == ',') {
            ++end;
            continue;
        }
        if (isDigit(text[end]) && text[end - 1] == ',') {
            const std::size_t numberEnd = skipDigits(text, end);
            if (endsRegionNumber(text, numberEnd)) {
                end = numberEnd;
                continue;
            }
        }
        break;
    }
    return {MarkKind::RegionTag, at, end, {}, {}};
}

bool isLineStart(std::string_view text, std::size_t at) {
    return at == 0 || isLineEnd(text[at - 1]);
}

// The comments that open and close on one line, longest openers first, so "/**" is not read as
// "/*" and "{-" not as "{". Lua's long comments ("--[[", "--[==[") are read apart, as their
// closer depends on the opener.
struct BlockComment {
    std::string_view opener, closer;
};
constexpr BlockComment blockComments[] = {{"<%--", "--%>"}, {"<!--", "-->"}, {"/**", "*/"},
                                          {"/*!", "*/"},    {"/*", "*/"},    {"(*", "*)"},
                                          {"{-", "-}"},     {"{", "}"}};

// The closer of a Lua long comment whose opener ("--[", any "=", "[") begins at `at`, or
// nothing when none begins there.
std::optional<std::string> luaLongCloserAt(std::string_view text, std::size_t at) {
    if (text.compare(at, 3, "--[") != 0) {
        return std::nullopt;
    }
    std::size_t level = at + 3;
    while (level < text.size() && text[level] == '=') {
        ++level;
    }
    if (level == text.size() || text[level] != '[') {
        return std::nullopt;
    }
    return "]" + std::string(level - at - 3, '=') + "]";
}

// The closer of the block comment that is open on the line at `at`, or empty: of the openers
// before `at` on its line, the last one whose closer does not come before `at`. For a caption,
// which runs to its comment's closer; rare enough that scanning its line back costs nothing.
std::string closerOfCommentAround(std::string_view text, std::size_t at) {
    std::size_t lineStart = at;
    while (!isLineStart(text, lineStart)) {
        --lineStart;
    }
    const std::string_view before = text.substr(lineStart, at - lineStart);
    std::string closer;
    std::size_t latestOpener = 0;
    const auto consider = [&](std::size_t opener, std::size_t openerLength,
                              std::string_view found) {
        if (!closer.empty() && opener <= latestOpener) {
            return;
        }
        if (before.find(found, opener + openerLength) != std::string_view::npos) {
            return; // closed again before the caption
        }
        closer.assign(found);
        latestOpener = opener;
    };
    for (const BlockComment& block : blockComments) {
        if (const std::size_t opener = before.rfind(block.opener); opener != std::string::npos) {
            consider(opener, block.opener.size(), block.closer);
        }
    }
    for (std::size_t opener = before.rfind("--["); opener != std::string::npos;
         opener = opener == 0 ? std::string::npos : before.rfind("--[", opener - 1)) {
        if (const std::optional<std::string> found = luaLongCloserAt(before, opener)) {
            consider(opener, found->size() + 2, *found);
            break;
        }
    }
    return closer;
}

// "@caption N TEXT": TEXT runs to the closer of the comment the mark stands in, or to the end of
// the line, and no marks are read in it. A mark without a number is still a caption mark, to be
// complained about; its text goes with it.
Mark readCaptionMark(std::string_view text, std::size_t at, std::size_t wordEnd) {
    Mark mark{MarkKind::Caption, at, wordEnd, {}, {}};
    std::size_t numberBegin = wordEnd;
    while (numberBegin < text.size() && isBlank(text[numberBegin])) {
        ++numberBegin;
    }
    const std::size_t numberEnd = skipDigits(text, numberBegin);
    const bool hasNumber = numberBegin > wordEnd && numberEnd > numberBegin &&
                           (numberEnd == text.size() || isBlank(text[numberEnd]) ||
                            isLineEnd(text[numberEnd]) || closerLengthAt(text, numberEnd) > 0);
    std::size_t textBegin = wordEnd;
    if (hasNumber) {
        mark.number = text.substr(numberBegin, numberEnd - numberBegin);
        textBegin = numberEnd;
    }
    std::size_t lineEnd = textBegin;
    while (lineEnd < text.size() && !isLineEnd(text[lineEnd])) {
        ++lineEnd;
    }
    std::size_t textEnd = lineEnd;
    if (const std::string closer = closerOfCommentAround(text, at); !closer.empty()) {
        const std::size_t found = text.substr(textBegin, lineEnd - textBegin).find(closer);
        if (found != std::string_view::npos) {
            textEnd = textBegin + found;
        }
    }
    mark.end = textEnd;
    while (textBegin < textEnd && isBlank(text[textBegin])) {
        ++textBegin;
    }
    while (textEnd > textBegin && isBlank(text[textEnd - 1])) {
        --textEnd;
    }
    mark.name = text.substr(textBegin, textEnd - textBegin);
    return mark;
}

bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
    return text.compare(at, word.size(), word) == 0 && endsMarkWord(text, at + word.size());
}

// Reads the mark whose "@" is at `at`, if it is one. The same reading serves the parse and the
// shown lines, so both always agree on what is a mark.
Mark readMark(std::string_view text, std::size_t at) {
    if (at > 0 && isWordByte(text[at - 1])) {
        return {};
    }
    const std::size_t word = at + 1;
    if (word == text.size()) {
        return {};
    }
    if (isDigit(text[word])) {
        return readRegionTag(text, at);
    }
    if (wordAt(text, word, "proc")) {
        return readProcedureMark(text, at, word + 4);
    }
    if (wordAt(text, word, "endproc")) {
        return {MarkKind::EndProcedure, at, word + 7, {}, {}};
    }
    if (wordAt(text, word, "caption")) {
        return readCaptionMark(text, at, word + 7);
    }
    return {};
}

// What an "@" that starts no mark may have been meant as. Only tells the author; what is a mark
// stays as above.
enum class NearMissKind {
    None,
    RegionTag, // "@2." and "@3:" (digits glued to "." or ":"), "@ 4" (blanks after the "@")
    Word,      // "@Proc", "@ENDPROC", "@Caption": a mark word in the wrong case
};

struct NearMiss {
    NearMissKind kind = NearMissKind::None;
    std::string_view written; // what the file says
    std::string meant;        // what it would say as a mark
};

std::string lowerCased(std::string_view word) {
    std::string lower(word);
    for (char& byte : lower) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return lower;
}

// For an "@" at `at` that readMark found no mark at. Costs a few byte tests for the "@"s of
// ordinary text (addresses, decorators).
NearMiss nearMissAt(std::string_view text, std::size_t at) {
    if ((at > 0 && isWordByte(text[at - 1])) || at + 1 >= text.size()) {
        return {};
    }
    const std::size_t word = at + 1;
    if (isDigit(text[word])) {
        std::size_t end = skipDigits(text, word);
        while (end + 1 < text.size() && text[end] == ',' && isDigit(text[end + 1])) {
            end = skipDigits(text, end + 1);
        }
        if (end < text.size() && (text[end] == '.' || text[end] == ':')) {
            return {NearMissKind::RegionTag, text.substr(at, end + 1 - at),
                    std::string(text.substr(at, end - at))};
        }
        return {};
    }
    if (isBlank(text[word])) {
        std::size_t digits = word;
        while (digits < text.size() && isBlank(text[digits])) {
            ++digits;
        }
        const std::size_t end = skipDigits(text, digits);
        if (end > digits && endsRegionNumber(text, end)) {
            return {NearMissKind::RegionTag, text.substr(at, end - at),
                    "@" + std::string(text.substr(digits, end - digits))};
        }
        return {};
    }
    std::size_t end = word;
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) {
        ++end;
    }
    if (end == word || end - word > 7 || !endsMarkWord(text, end)) {
        return {};
    }
    const std::string lower = lowerCased(text.substr(word, end - word));
    if (lower != "proc" && lower != "endproc" && lower != "caption") {
        return {};
    }
    return {NearMissKind::Word, text.substr(at, end - at), "@" + lower};
}

// A piece of the file fit for one line of complaint: written printable, and a long piece
// shortened at a character boundary, so odd bytes cannot break the line or play tricks on it.
std::string complaintPiece(std::string_view piece, std::size_t longest = 80) {
    if (piece.size() <= longest) {
        return printable(piece);
    }
    return printable(piece.substr(0, characterBoundaryAtOrBefore(piece, longest))) + "\xE2\x80\xA6";
}

// Writes at most maxComplaintsPerFile lines, then one summary line for the rest. Each line
// begins with the file's name, written printable, and the line number: "FILE:LINE: ", or
// "FILE: " for a complaint about the whole file.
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
        ++count_;
    }

    void addAboutFile(std::string_view text) {
        if (nextIsWritten()) {
            write(fileName_ + ": ", text);
        }
        ++count_;
    }

    void addUnwritten() { ++count_; }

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
};

// Comments that a mark may sit in, found to the left of where a mark was taken out.
struct Opener {
    std::size_t begin = 0;
    std::string closer; // empty for a comment that runs to the end of the line
};

bool standsApart(std::string_view text, std::size_t begin) {
    return begin == 0 || isBlank(text[begin - 1]);
}

// The Lua long-comment opener ("--[[", "--[==[") ending at `end`, not reaching below `floor`.
std::optional<Opener> luaLongOpenerEndingAt(std::string_view text, std::size_t end,
                                            std::size_t floor) {
    if (end < floor + 4 || text[end - 1] != '[') {
        return std::nullopt;
    }
    std::size_t bracket = end - 1;
    while (bracket > floor && text[bracket - 1] == '=') {
        --bracket;
    }
    if (bracket < floor + 3 || text[bracket - 1] != '[' ||
        text.compare(bracket - 3, 2, "--") != 0) {
        return std::nullopt;
    }
    auto closer = luaLongCloserAt(text, bracket - 3);
    return closer ? std::optional<Opener>(Opener{bracket - 3, std::move(*closer)}) : std::nullopt;
}

// The comment opener ending at `end` (not reaching below `floor`), if there is one.
std::optional<Opener> openerEndingAt(std::string_view text, std::size_t end, std::size_t floor) {
    if (auto lua = luaLongOpenerEndingAt(text, end, floor)) {
        return lua;
    }
    for (const BlockComment& block : blockComments) {
        if (end >= floor + block.opener.size() &&
            text.substr(end - block.opener.size(), block.opener.size()) == block.opener) {
            return Opener{end - block.opener.size(), std::string(block.closer)};
        }
    }
    // "//!", a documentation comment of the line: "//" and its "!".
    if (end >= floor + 3 && text.substr(end - 3, 3) == "//!") {
        return Opener{end - 3, {}};
    }
    if (end == floor) {
        return std::nullopt;
    }
    const char last = text[end - 1];
    if (std::string_view("/-#;%").find(last) == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t begin = end - 1;
    while (begin > floor && text[begin - 1] == last) {
        --begin;
    }
    const std::size_t runLength = end - begin;
    // "//" may follow code directly ("x = 1;// @1"); the others are too common in code and
    // pseudocode ("i--", "x = 1;") to count unless they stand apart.
    const bool isOpener = last == '/'   ? runLength >= 2
                          : last == '-' ? runLength >= 2 && standsApart(text, begin)
                                        : standsApart(text, begin);
    if (!isOpener) {
        return std::nullopt;
    }
    return Opener{begin, {}};
}

// Takes out the comments that held nothing but the marks removed at `cuts` (positions in `text`,
// ascending), delimiters and blanks included.
std::string withoutEmptiedComments(const std::string& text, const std::vector<std::size_t>& cuts) {
    std::vector<std::pair<std::size_t, std::size_t>> removals;
    std::size_t floor = 0;
    std::optional<std::size_t> previousCut;
    for (std::size_t cut : cuts) {
        if (cut < floor) {
            continue; // inside a comment already taken out
        }
        // Only blanks since the previous cut: the same comment, so the same outcome. Skipping
        // it keeps a line of many marks from being scanned over and over.
        const bool sameAsPrevious =
            previousCut && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(*previousCut),
                                       text.begin() + static_cast<std::ptrdiff_t>(cut), isBlank);
        previousCut = cut;
        if (sameAsPrevious) {
            continue;
        }
        std::size_t left = cut;
        while (left > floor && isBlank(text[left - 1])) {
            --left;
        }
        const std::optional<Opener> opener = openerEndingAt(text, left, floor);
        if (!opener) {
            continue;
        }
        std::size_t right = cut;
        while (right < text.size() && isBlank(text[right])) {
            ++right;
        }
        if (opener->closer.empty()) {
            if (right != text.size()) {
                continue;
            }
        } else {
            if (text.compare(right, opener->closer.size(), opener->closer) != 0) {
                continue;
            }
            right += opener->closer.size();
        }
        removals.emplace_back(opener->begin, right);
        floor = right;
    }
    if (removals.empty()) {
        return text;
    }
    std::string result;
    result.reserve(text.size());
    std::size_t kept = 0;
    for (const auto& [begin, end] : removals) {
        result.append(text, kept, begin - kept);
        kept = end;
    }
    result.append(text, kept, std::string::npos);
    return result;
}

void trimTrailingBlanks(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    text.resize(end);
}

void cutIfTooLong(std::string& text) {
    if (text.size() <= shownLineCutBytes) {
        return;
    }
    text.resize(characterBoundaryAtOrBefore(text, shownLineCutBytes));
    text += shownLineCutMark;
}

// How far the search for "@" runs ahead of the line count: the bytes it reads are still in the
// processor's cache when they are counted, so a file is read from memory once. Also the unit
// of the survey below.
constexpr std::size_t searchWindow = std::size_t{64} << 10;

// A file this large is surveyed on several threads before it is parsed: one core alone reads
// memory at about 9 GB/s on the machines measured, several together at three or four times that.
constexpr std::size_t surveyedFileBytes = std::size_t{16} << 20;
// Procedures' bytes this many are copied on several threads, as the first write of each page
// costs more than the copy itself.
constexpr std::size_t bytesCopiedOnThreads = std::size_t{8} << 20;
// One thread a core, up to this many, for either.
constexpr unsigned helperThreadsAtMost = 8;

unsigned helperThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, helperThreadsAtMost);
}

// Runs part(0) .. part(parts - 1), each on a thread of its own but the first, which runs on the
// caller's; returns when all are done. Parts that get no thread (the system has none to give) run
// on the caller's thread too.
void runInParts(unsigned parts, const std::function<void(unsigned part)>& part) {
    std::vector<std::thread> threads;
    threads.reserve(parts);
    unsigned started = 1;
    try {
        for (; started < parts; ++started) {
            threads.emplace_back(part, started);
        }
    } catch (const std::system_error&) {
        for (unsigned left = started; left < parts; ++left) {
            part(left);
        }
    }
    part(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Where a survey found the first of a kind of byte: its window, its offset and the line ends
// before it in that window.
struct SurveyedSpot {
    std::size_t window = 0;
    std::size_t position = 0;
    std::uint32_t lineEndsBefore = 0;
};

// What the parse needs to know of each window of a large file before it reads it: how many line
// ends it holds, and whether it holds an "@" at all; and where the first NUL byte and the first
// bidirectional control are. The windows are read once, on several threads, so the parse itself
// reads only the windows that hold an "@" (or, for a line number, the part of one before a mark).
struct LineSurvey {
    std::vector<std::uint32_t> lineEnds;
    std::vector<unsigned char> holdsAt;
    std::optional<SurveyedSpot> firstNul;
    std::optional<SurveyedSpot> firstBidirectionalControl;
    bool holdsCarriageReturn = false;

    static LineSurvey of(std::string_view text, unsigned threads) {
        const std::size_t windows = (text.size() + searchWindow - 1) / searchWindow;
        LineSurvey survey;
        survey.lineEnds.resize(windows);
        survey.holdsAt.resize(windows);
        const unsigned parts =
            static_cast<unsigned>(std::clamp<std::size_t>(windows, 1, std::max(threads, 1u)));
        std::vector<LineSurvey> partFindings(parts);
        runInParts(parts, [&](unsigned part) {
            const std::size_t first = windows * part / parts;
            const std::size_t last = windows * (part + 1) / parts;
            survey.surveyWindows(text, first, last, partFindings[part]);
        });
        // The first of each kind in the file is the one of the first part that found any.
        for (const LineSurvey& found : partFindings) {
            survey.holdsCarriageReturn |= found.holdsCarriageReturn;
            if (!survey.firstNul) {
                survey.firstNul = found.firstNul;
            }
            if (!survey.firstBidirectionalControl) {
                survey.firstBidirectionalControl = found.firstBidirectionalControl;
            }
        }
        return survey;
    }

    // The number of the line holding `spot`.
    std::size_t lineOf(const SurveyedSpot& spot) const {
        return 1 + spot.lineEndsBefore +
               std::accumulate(lineEnds.begin(),
                               lineEnds.begin() + static_cast<std::ptrdiff_t>(spot.window),
                               std::size_t{0});
    }

private:
    // Windows [first, last): their counts go into this survey's tables (each part writes its own
    // windows only), the first NUL byte, bidirectional control and carriage return of the part
    // into `found`.
    void surveyWindows(std::string_view text, std::size_t first, std::size_t last,
                       LineSurvey& found) {
        for (std::size_t window = first; window < last; ++window) {
            const std::size_t begin = window * searchWindow;
            const std::size_t end = std::min(text.size(), begin + searchWindow);
            holdsAt[window] = std::memchr(text.data() + begin, '@', end - begin) != nullptr;
            std::uint32_t windowLineEnds = 0;
            for (std::size_t at = begin; at < end;) {
                const Watch watch =
                    (found.firstNul ? Watch::Nothing : Watch::NulBytes) |
                    (found.firstBidirectionalControl ? Watch::Nothing
                                                     : Watch::BidirectionalControls);
                const LineScan scan = scanLineEnds(
                    text, at, end, watch,
                    found.holdsCarriageReturn ? CarriageReturns::Seen : CarriageReturns::NoneSeen);
                windowLineEnds += static_cast<std::uint32_t>(scan.lineEnds);
                found.holdsCarriageReturn |= scan.metCarriageReturn;
                at = scan.stop;
                if (scan.found == Found::EndOfRange) {
                    continue;
                }
                const SurveyedSpot spot{window, at, windowLineEnds};
                (scan.found == Found::NulByte ? found.firstNul : found.firstBidirectionalControl) =
                    spot;
                ++at;
            }
            lineEnds[window] = windowLineEnds;
        }
    }
};

} // namespace

// One pass over the bytes: memchr to each "@" a window at a time, the line ends before it counted
// a vector at a time. With a survey of a large file, the windows without an "@" are not read
// at all, and their line ends are taken from the survey.
class AnnotatedSource::Parser {
public:
    Parser(AnnotatedSource& source, std::string_view text, std::string_view fileName,
           const LineSurvey* survey, const ComplaintSink& sink)
        : source_(source), text_(text), survey_(survey), complaints_(sink, fileName) {}

    void run() {
        if (survey_ != nullptr) {
            takeFromSurvey();
        }
        const char* data = text_.data();
        const std::size_t size = text_.size();
        std::size_t position = 0;
        while (position < size) {
            // A survey's windows are fixed; without one, a window starts wherever the search does.
            const std::size_t windowEnd =
                std::min(size, survey_ != nullptr ? (position / searchWindow + 1) * searchWindow
                                                  : position + searchWindow);
            if (survey_ != nullptr && survey_->holdsAt[position / searchWindow] == 0) {
                position = windowEnd;
                continue;
            }
            const void* found = std::memchr(data + position, '@', windowEnd - position);
            if (found == nullptr) {
                // Counted now, while the window is in the cache, which also finds its NUL bytes
                // and carriage returns.
                if (survey_ == nullptr) {
                    countUpTo(windowEnd);
                }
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
            case MarkKind::EndProcedure:
                closeProcedure(mark, line);
                break;
            case MarkKind::RegionTag:
                tagRegions(mark, line);
                break;
            case MarkKind::Caption:
                addCaption(mark, line);
                break;
            case MarkKind::None:
                break;
            }
            position = mark.end;
        }
        lineAt(size);
        if (source_.procedures_.empty()) {
            complaints_.addAboutFile(
                "the file annotates no procedure (no \"@proc NAME\"); there is "
                "nothing to enter");
        }
        complaints_.finish();
    }

private:
    enum class State { Outside, InProcedure, InDuplicate };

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

    // What the survey found for the whole file. Its first NUL byte is complained about only when
    // the count passes it, so the complaint keeps its place among the others.
    void takeFromSurvey() {
        source_.hasCarriageReturn_ = survey_->holdsCarriageReturn;
        if (survey_->firstBidirectionalControl) {
            source_.firstBidirectionalControlLine_ =
                survey_->lineOf(*survey_->firstBidirectionalControl);
        }
        nulReported_ = !survey_->firstNul.has_value();
    }

    // Counts the line ends up to `end`, noting the first NUL byte, the first bidirectional
    // control and whether the file holds carriage returns.
    void countUpTo(std::size_t end) {
        if (survey_ != nullptr) {
            countSurveyedUpTo(end);
            return;
        }
        std::size_t at = countedUpTo_;
        while (at < end) {
            const LineScan scan = scanLineEnds(text_, at, end, watched(), carriageReturnsSoFar());
            line_ += scan.lineEnds;
            source_.hasCarriageReturn_ |= scan.metCarriageReturn;
            at = scan.stop;
            switch (scan.found) {
            case Found::EndOfRange:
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

    // The same with a survey: whole windows from its table, the ends of windows counted.
    void countSurveyedUpTo(std::size_t end) {
        std::size_t at = countedUpTo_;
        while (at < end) {
            const std::size_t window = at / searchWindow;
            const std::size_t windowBegin = window * searchWindow;
            const std::size_t windowEnd = std::min(text_.size(), windowBegin + searchWindow);
            const SurveyedSpot* nul = !nulReported_ && survey_->firstNul->window == window
                                          ? &*survey_->firstNul
                                          : nullptr;
            if (at == windowBegin && end >= windowEnd) {
                if (nul != nullptr) {
                    complainOfNulBytes(line_ + nul->lineEndsBefore);
                }
                line_ += survey_->lineEnds[window];
                at = windowEnd;
                continue;
            }
            const std::size_t stop = std::min(end, windowEnd);
            if (nul != nullptr && nul->position >= at && nul->position < stop) {
                line_ += countedLineEnds(at, nul->position);
                complainOfNulBytes(line_);
                at = nul->position;
            }
            line_ += countedLineEnds(at, stop);
            at = stop;
        }
        countedUpTo_ = std::max(countedUpTo_, end);
    }

    std::size_t countedLineEnds(std::size_t begin, std::size_t end) const {
        return scanLineEnds(text_, begin, end, Watch::Nothing, carriageReturnsSoFar()).lineEnds;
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

    void openProcedure(const Mark& mark, std::size_t line) {
        if (mark.name.empty()) {
            complaints_.addAtLine(line, "@proc without a procedure name; ignored");
            return;
        }
        const std::size_t lineStart = currentLineStart();
        if (state_ == State::InProcedure) {
            source_.procedures_[open_].end = lineStart;
        }
        std::string name(mark.name);
        if (const auto first = firstLineOfName_.find(name); first != firstLineOfName_.end()) {
            complaints_.addAtLine(line, "procedure " + complaintPiece(name) +
                                            " annotated a second time (first at line " +
                                            std::to_string(first->second) +
                                            "); this one and its lines ignored");
            state_ = State::InDuplicate;
            return;
        }
        // A line that ends one procedure and opens the next belongs to the next.
        if (lastClosed_ && source_.procedures_[*lastClosed_].end > lineStart) {
            source_.procedures_[*lastClosed_].end = lineStart;
        }
        firstLineOfName_.emplace(name, line);
        source_.procedures_.push_back({std::move(name), lineStart, text_.size(), line, {}, {}});
        open_ = source_.procedures_.size() - 1;
        state_ = State::InProcedure;
    }

    void closeProcedure(const Mark& mark, std::size_t line) {
        switch (state_) {
        case State::Outside:
            complaints_.addAtLine(line, "@endproc with no open procedure; ignored");
            return;
        case State::InDuplicate:
            state_ = State::Outside;
            return;
        case State::InProcedure:
            source_.procedures_[open_].end = currentLineNextStart(mark.end);
            lastClosed_ = open_;
            state_ = State::Outside;
            return;
        }
    }

    // An "@" that is no mark but looks meant as one: a warning, which changes nothing that
    // loads. A tag-like one counts only inside a procedure, where a tag would; a mark word in the
    // wrong case anywhere, as a procedure it misses goes missing from the browser.
    void warnOfNearMiss(std::size_t at) {
        const NearMiss miss = nearMissAt(text_, at);
        if (miss.kind == NearMissKind::None ||
            (miss.kind == NearMissKind::RegionTag && state_ != State::InProcedure)) {
            return;
        }
        const std::size_t line = lineAt(at);
        if (!complaints_.nextIsWritten()) {
            complaints_.addUnwritten();
            return;
        }
        const std::string_view what =
            miss.kind == NearMissKind::RegionTag ? "is not a region tag" : "is not a mark";
        complaints_.addAtLine(line, "warning: \"" + complaintPiece(miss.written, 40) + "\" " +
                                        std::string(what) + " (write \"" +
                                        complaintPiece(miss.meant, 40) + "\")");
    }

    // The region number `digits` stands for, or nothing (and a complaint) above the largest.
    std::optional<RegionNumber> regionNumber(std::string_view digits, std::size_t line) {
        std::uint64_t value = 0;
        for (char digit : digits) {
            value = value * 10 + static_cast<std::uint64_t>(digit - '0');
            if (value > largestRegionNumber) {
                complaints_.addAtLine(line, "region number " + complaintPiece(digits, 40) +
                                                " is above " + std::to_string(largestRegionNumber) +
                                                "; ignored");
                return std::nullopt;
            }
        }
        return static_cast<RegionNumber>(value);
    }

    void addCaption(const Mark& mark, std::size_t line) {
        if (mark.number.empty()) {
            complaints_.addAtLine(line, "@caption without a region number; ignored");
            return;
        }
        if (state_ == State::Outside) {
            complaints_.addAtLine(line, "caption for region " + complaintPiece(mark.number, 40) +
                                            " outside any procedure; ignored");
            return;
        }
        if (state_ == State::InDuplicate || mark.name.empty()) {
            return;
        }
        const std::optional<RegionNumber> region = regionNumber(mark.number, line);
        if (!region) {
            return;
        }
        std::vector<Caption>& captions = source_.procedures_[open_].captions;
        const auto same =
            std::find_if(captions.begin(), captions.end(),
                         [&](const Caption& caption) { return caption.region == *region; });
        std::string text = printable(mark.name);
        if (same == captions.end()) {
            cutIfTooLong(text);
            captions.push_back({*region, std::move(text)});
        } else if (same->text.size() <= shownLineCutBytes) {
            same->text += ' ';
            same->text += text;
            cutIfTooLong(same->text);
        }
    }

    void tagRegions(const Mark& mark, std::size_t line) {
        const std::string_view tag =
            std::string_view(text_).substr(mark.begin, mark.end - mark.begin);
        if (state_ == State::Outside) {
            if (!complaints_.nextIsWritten()) {
                complaints_.addUnwritten();
                return;
            }
            complaints_.addAtLine(line, "region tag " + complaintPiece(tag, 40) +
                                            " outside any procedure; ignored");
            return;
        }
        if (state_ == State::InDuplicate) {
            return;
        }
        std::vector<Tag>& tags = source_.procedures_[open_].tags;
        std::size_t begin = 1; // past the "@"
        while (begin < tag.size()) {
            if (!isDigit(tag[begin])) {
                ++begin;
                continue;
            }
            const std::size_t end = skipDigits(tag, begin);
            if (const auto region = regionNumber(tag.substr(begin, end - begin), line)) {
                tags.push_back({line, *region});
            }
            begin = end;
        }
    }

    AnnotatedSource& source_;
    std::string_view text_;
    const LineSurvey* survey_;
    Complaints complaints_;

    std::size_t countedUpTo_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStartFloor_ = 0;
    std::size_t lineStartLine_ = 1;
    std::size_t lineStart_ = 0;
    std::size_t nextLineStartLine_ = 0;
    std::size_t nextLineStart_ = 0;

    State state_ = State::Outside;
    std::size_t open_ = 0;
    std::optional<std::size_t> lastClosed_;
    bool nulReported_ = false;
    std::unordered_map<std::string, std::size_t> firstLineOfName_;
};

AnnotatedSource AnnotatedSource::parse(std::string_view bytes, std::string_view fileName,
                                       const ComplaintSink& complain, Scanning scanning) {
    const bool surveyed = scanning == Scanning::SurveyFirst ||
                          (scanning == Scanning::Automatic && bytes.size() >= surveyedFileBytes &&
                           helperThreads() > 1);
    std::optional<LineSurvey> survey;
    if (surveyed) {
        survey = LineSurvey::of(bytes, helperThreads());
    }
    AnnotatedSource source;
    Parser(source, bytes, fileName, survey ? &*survey : nullptr, complain).run();
    source.keepProceduresOf(bytes);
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
    for (Procedure& procedure : procedures_) {
        const std::size_t length = procedure.end - procedure.begin;
        if (!runs.empty() && runs.back().from + runs.back().length == procedure.begin) {
            runs.back().length += length;
        } else if (length > 0) {
            runs.push_back({procedure.begin, kept, length});
        }
        procedure.begin = kept;
        procedure.end = kept + length;
        kept += length;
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
    const auto found =
        std::lower_bound(namesInOrder_.begin(), namesInOrder_.end(), name,
                         [this](std::size_t index, std::string_view wanted) {
                             return std::string_view(procedures_[index].name) < wanted;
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
        names.push_back(procedure.name);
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

std::string_view AnnotatedSource::captionOf(std::string_view name, RegionNumber region) const {
    const Procedure* procedure = find(name);
    if (procedure == nullptr) {
        return {};
    }
    for (const Caption& caption : procedure->captions) {
        if (caption.region == region) {
            return caption.text;
        }
    }
    return {};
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
    regions.reserve(procedure->tags.size());
    for (const Tag& tag : procedure->tags) {
        regions.push_back(tag.region);
    }
    return regions;
}

namespace {

// The line's text with its marks taken out, and whether it held any.
std::pair<std::string, bool> textWithoutMarks(std::string_view file, std::size_t begin,
                                              std::size_t end) {
    std::string text;
    std::vector<std::size_t> cuts;
    std::size_t copiedUpTo = begin;
    std::size_t position = begin;
    while (position < end) {
        const void* found = std::memchr(file.data() + position, '@', end - position);
        if (found == nullptr) {
            break;
        }
        const std::size_t at = static_cast<const char*>(found) - file.data();
        const Mark mark = readMark(file, at);
        if (mark.kind == MarkKind::None) {
            position = at + 1;
            continue;
        }
        text.append(file.substr(copiedUpTo, at - copiedUpTo));
        cuts.push_back(text.size());
        copiedUpTo = mark.end;
        position = mark.end;
    }
    text.append(file.substr(copiedUpTo, end - copiedUpTo));
    if (cuts.empty()) {
        return {std::move(text), false};
    }
    text = withoutEmptiedComments(text, cuts);
    trimTrailingBlanks(text);
    return {std::move(text), true};
}

} // namespace

std::vector<ShownLine> AnnotatedSource::shownLines(std::string_view name) const {
    const Procedure* procedure = find(name);
    if (procedure == nullptr) {
        return {};
    }
    // The procedure alone: it begins at the start of a line and ends after a line end or at the
    // end of the file, so its marks read as they did in the whole file.
    const std::string_view file = textOf(*procedure);
    std::vector<ShownLine> lines;
    // Regions of hidden lines, waiting for the next shown line.
    std::vector<RegionNumber> regions;
    std::size_t nextTag = 0;
    std::size_t lineNumber = procedure->firstLine;
    std::size_t position = 0;
    while (position < file.size()) {
        std::size_t contentEnd = position;
        if (hasCarriageReturn_) {
            while (contentEnd < file.size() && !isLineEnd(file[contentEnd])) {
                ++contentEnd;
            }
        } else {
            const void* found = std::memchr(file.data() + position, '\n', file.size() - position);
            contentEnd = found ? static_cast<const char*>(found) - file.data() : file.size();
        }
        std::size_t next = contentEnd;
        if (next < file.size()) {
            next +=
                (file[next] == '\r' && next + 1 < file.size() && file[next + 1] == '\n') ? 2 : 1;
        }

        while (nextTag < procedure->tags.size() && procedure->tags[nextTag].line <= lineNumber) {
            regions.push_back(procedure->tags[nextTag].region);
            ++nextTag;
        }
        auto [text, heldMarks] = textWithoutMarks(file, position, contentEnd);
        if (!heldMarks || !text.empty()) {
            std::sort(regions.begin(), regions.end());
            regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
            // A line that held marks is searched even in a file without a bidirectional control:
            // taking a comment out may have joined the bytes of one.
            if (heldMarks || firstBidirectionalControlLine_) {
                makeBidirectionalControlsVisible(text);
            }
            cutIfTooLong(text);
            lines.push_back(
                {static_cast<std::uint32_t>(lineNumber), std::move(text), std::move(regions)});
            regions.clear();
        }
        position = next;
        ++lineNumber;
    }
    return lines;
}

} // namespace sourcepane
