// Text from files and the command line made safe for each place in a web page it can stand.
//
// Everything a page shows of its input (code, names, captions, file names, the title) passes
// through here: first shownText(), which makes it read as the panes show it, then the escape for
// its context. Nothing from the input ever reaches the page as markup.
#pragma once

#include <string>
#include <string_view>

namespace pageexport {

// `bytes` as the program shows a name: control characters as "\x1b", bidirectional controls as
// "\u{202E}" (see sourcepane::printable), then decoded as UTF-8 the way the panes decode, each
// byte that is not part of a valid sequence becoming U+FFFD. The result is valid UTF-8 and
// holds no control character. Linear in the length.
std::string shownText(std::string_view bytes);

// `text` decoded as UTF-8 the way the panes decode it, each byte that is not part of a valid
// sequence becoming U+FFFD: for texts already made printable (the pane model's headings and
// notes). Linear.
std::string validUtf8(std::string_view text);

// `text` (valid UTF-8) for HTML text or a quoted attribute value: "&", "<", ">", '"' and "'"
// written as character references. Linear.
std::string escapeHtml(std::string_view text);

// Appends `text` (valid UTF-8) to `out` as a JSON string, quotes included, that may stand inside
// a <script> element: besides what JSON requires ('"', "\", control characters), "<", ">" and
// "&" are written as \u escapes, so neither "</script>" nor "<!--" can appear, and U+2028 and
// U+2029 too, which older script parsers take for line ends. Linear.
void appendJsonString(std::string& out, std::string_view text);

// `bytes` percent-encoded for a URL fragment: every byte but the unreserved ASCII letters,
// digits, "-", ".", "_" and "~" written as "%" and two upper-case hex digits. So "/", "#" and "%"
// in a procedure's name cannot be taken for the fragment's own separators, and names that differ
// in any byte get different fragments. Linear.
std::string percentEncoded(std::string_view bytes);

} // namespace pageexport
