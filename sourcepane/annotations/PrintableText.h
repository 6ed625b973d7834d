// Names and lines made safe to show: control characters and bidirectional controls made visible.
//
// Bytes from files and from the command line reach a terminal, the typescript, the browser and
// the panes. Two kinds of character there do harm when shown as they are:
// - control characters: an escape sequence in a file name retitles a terminal (or worse), and
//   shows as garbage in the typescript;
// - the Unicode bidirectional controls U+202A–U+202E and U+2066–U+2069, which reorder the text
//   after them: a name "\u{202E}evil" reads "live", and a line of code can be made to read
//   differently from what it does.
// Both are written as escapes instead, in the one form used everywhere: "\x1b" (the bytes of a
// control character) and "\u{202E}" (the code point of a bidirectional control). The text itself
// (a file's bytes, a procedure's name) is never changed; only what is shown of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sourcepane {

// The first byte of every bidirectional control in UTF-8 (E2 80 AA–AE, E2 81 A6–A9).
inline constexpr char bidirectionalControlLeadByte = '\xE2';
// The bytes a bidirectional control takes in UTF-8.
inline constexpr std::size_t bidirectionalControlLength = 3;

// Whether a bidirectional control is encoded at `at` in `text` (its three bytes all in `text`).
// Constant time.
bool isBidirectionalControlAt(std::string_view text, std::size_t at);

// `text` fit for a message, the browser or a header: each control character written as "\x" and
// two lower-case hex digits of each of its bytes (C0, the bytes below 0x20; DEL, 0x7f; and C1,
// U+0080–U+009F, which UTF-8 writes as the pairs C2 80 to C2 9F, so U+009B is "\xc2\x9b"), and
// each bidirectional control as "\u{" and its code point in upper-case hex and "}" ("\u{202E}").
// Every other byte stays as it is, valid UTF-8 or not, so an ordinary name comes back unchanged.
// Linear in the length of `text`.
std::string printable(std::string_view text);
// The same appended to `into`.
void appendPrintable(std::string& into, std::string_view text);

// Writes each bidirectional control of `text` as printable() does and leaves every other byte,
// control bytes included, as it is: for a pane's lines, which show control bytes as symbols of
// their own. A text without the lead byte costs one search for it (a memchr).
void makeBidirectionalControlsVisible(std::string& text);

} // namespace sourcepane
