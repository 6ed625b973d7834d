// The annotation marks within a line, as the parser and the shown lines both read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sourcepane {

// The bytes the syntax gives a meaning to (see AnnotatedSource.h).
bool isDigit(char byte);
bool isBlank(char byte);
bool isLineEnd(char byte);
// The first position at or after `at` that does not hold a digit.
std::size_t skipDigits(std::string_view text, std::size_t at);
// `text` with A to Z made a to z and every other byte as it is; the same for one byte.
std::string asciiLowerCased(std::string_view text);
inline char asciiLowerCased(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The largest cut at or before `limit` that splits no UTF-8 character of `text` in two. Bytes
// that are not valid UTF-8 are cut where they are.
std::size_t characterBoundaryAtOrBefore(std::string_view text, std::size_t limit);

enum class MarkKind {
    None,
    Procedure,       // "@proc NAME"
    NestedProcedure, // "@nested NAME"
    EndProcedure,    // "@endproc"
    RegionTag,       // "@3", "@2,5"
    Caption,         // "@caption N TEXT"
    Note,            // "@note N TEXT"
    Hide,            // "@hide"
    EndHide,         // "@endhide"
};

struct Mark {
    MarkKind kind = MarkKind::None;
    std::size_t begin = 0; // the "@"
    std::size_t end = 0;   // just past the bytes the mark takes out of its line
    // Procedure and NestedProcedure: the name, empty when the mark has none. Caption and Note:
    // the text, blanks around it dropped.
    std::string_view name;
    std::string_view number; // Caption and Note only: the region's digits, empty when none
};

// Reads the mark whose "@" is at `at` of `text`, if it is one: kind None when it is not. `text`
// must hold whole lines, from the start of a line, as a file or a procedure does. The same reading
// serves the parse and the shown lines, so both always agree on what is a mark. Costs time in
// proportion to the mark's length.
Mark readMark(std::string_view text, std::size_t at);

// What an "@" that starts no mark may have been meant as. Only tells the author; what is a mark
// stays as above.
enum class NearMissKind {
    None,
    RegionTag, // "@2." and "@3:" (digits glued to "." or ":"), "@ 4" (blanks after the "@")
    Word,      // "@Proc", "@ENDPROC", "@Caption", "@endHide": a mark word in the wrong case
};

struct NearMiss {
    NearMissKind kind = NearMissKind::None;
    std::string_view written; // what the file says
    std::string meant;        // what it would say as a mark
};

// For an "@" at `at` of `text` that readMark found no mark at: what it may have been meant as,
// kind None when nothing. Costs a few byte tests, more only for an "@" followed by a word.
NearMiss nearMissAt(std::string_view text, std::size_t at);

// The text of the line [begin, end) of `file` (its line end left out) with every mark taken out,
// and the comments that held nothing but marks with them, then trailing blanks trimmed when it
// held any. Costs time in proportion to the line's length.
std::string lineWithoutMarks(std::string_view file, std::size_t begin, std::size_t end);

// Whether the line starting at `begin` of `text`, whose first mark starts at `firstMark`, surely
// keeps some text once its marks are taken out: a byte that is neither blank nor the start of a
// comment opener stands before that mark (as in "x = 1;  // @3"). False says nothing: the line
// may keep text or not. Costs time in proportion to the blanks at the line's start.
bool keepsTextBeforeMarks(std::string_view text, std::size_t begin, std::size_t firstMark);

} // namespace sourcepane
