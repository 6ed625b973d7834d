// Reading the annotation marks of a line, and the text a line keeps once they are taken out.
#include "Marks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace sourcepane {

bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

bool isLineEnd(char byte) {
    return byte == '\n' || byte == '\r';
}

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

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

std::string asciiLowerCased(std::string_view text) {
    std::string lower(text);
    for (char& byte : lower) {
        byte = asciiLowerCased(byte);
    }
    return lower;
}

namespace {

// The first position at or after `at` that does not hold a blank.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

bool isAsciiLetterOrDigit(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9');
}

bool isWordByte(char byte) {
    return isAsciiLetterOrDigit(byte) || byte == '_';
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

// "@proc NAME" and "@nested NAME" read their names alike.
Mark readProcedureMark(MarkKind kind, std::string_view text, std::size_t at, std::size_t wordEnd) {
    Mark mark{kind, at, wordEnd, {}, {}};
    const std::size_t nameBegin = skipBlanks(text, wordEnd);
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

// "@caption N TEXT" and "@note N TEXT": TEXT runs to the closer of the comment the mark stands
// in, or to the end of the line, and no marks are read in it. A mark without a number is still a
// caption or note mark, to be complained about; its text goes with it.
Mark readRegionTextMark(MarkKind kind, std::string_view text, std::size_t at, std::size_t wordEnd) {
    Mark mark{kind, at, wordEnd, {}, {}};
    const std::size_t numberBegin = skipBlanks(text, wordEnd);
    const std::size_t numberEnd = skipDigits(text, numberBegin);
    const bool hasNumber =
        numberBegin > wordEnd && numberEnd > numberBegin && endsMarkWord(text, numberEnd);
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

// The words of the marks other than region tags, as written after the "@".
struct MarkWord {
    std::string_view word;
    MarkKind kind;
};
constexpr MarkWord markWords[] = {
    {"proc", MarkKind::Procedure},         {"endproc", MarkKind::EndProcedure},
    {"caption", MarkKind::Caption},        {"note", MarkKind::Note},
    {"nested", MarkKind::NestedProcedure}, {"hide", MarkKind::Hide},
    {"endhide", MarkKind::EndHide},
};
constexpr std::size_t longestMarkWord = 7;

bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
    return text.compare(at, word.size(), word) == 0 && endsMarkWord(text, at + word.size());
}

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
        std::size_t right = skipBlanks(text, cut);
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

} // namespace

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
    for (const MarkWord& mark : markWords) {
        if (!wordAt(text, word, mark.word)) {
            continue;
        }
        const std::size_t wordEnd = word + mark.word.size();
        if (mark.kind == MarkKind::Procedure || mark.kind == MarkKind::NestedProcedure) {
            return readProcedureMark(mark.kind, text, at, wordEnd);
        }
        if (mark.kind == MarkKind::Caption || mark.kind == MarkKind::Note) {
            return readRegionTextMark(mark.kind, text, at, wordEnd);
        }
        return {mark.kind, at, wordEnd, {}, {}};
    }
    return {};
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
        const std::size_t digits = skipBlanks(text, word);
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
    if (end == word || end - word > longestMarkWord || !endsMarkWord(text, end)) {
        return {};
    }
    const std::string lower = asciiLowerCased(text.substr(word, end - word));
    const bool isMarkWord =
        std::any_of(std::begin(markWords), std::end(markWords),
                    [&lower](const MarkWord& mark) { return mark.word == lower; });
    if (!isMarkWord) {
        return {};
    }
    return {NearMissKind::Word, text.substr(at, end - at), "@" + lower};
}

bool keepsTextBeforeMarks(std::string_view text, std::size_t begin, std::size_t firstMark) {
    std::size_t at = begin;
    while (at < firstMark && isBlank(text[at])) {
        ++at;
    }
    // A comment that held only marks is taken out from its opener on, and every opener starts
    // with one of these; anything else before the first mark stays.
    return at < firstMark && std::string_view("<(/{-#;%").find(text[at]) == std::string_view::npos;
}

std::string lineWithoutMarks(std::string_view file, std::size_t begin, std::size_t end) {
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
        return text;
    }
    text = withoutEmptiedComments(text, cuts);
    trimTrailingBlanks(text);
    return text;
}

} // namespace sourcepane
