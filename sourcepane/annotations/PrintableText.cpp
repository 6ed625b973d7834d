// Writes control characters and bidirectional controls as escapes, in the one form used everywhere.
#include "PrintableText.h"

#include <utility>

namespace sourcepane {

namespace {

constexpr char lowerHexDigits[] = "0123456789abcdef";
constexpr char upperHexDigits[] = "0123456789ABCDEF";

// Plain char may be signed, and then a byte such as 0xC2 would be negative: it would pass for a C0
// control and never equal 0xC2.
unsigned char byteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool isC0OrDelete(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// U+0080–U+009F: C2 followed by 80 to 9F.
bool isC1ControlAt(std::string_view text, std::size_t at) {
    // The bound is tested before the second byte is read, so a C2 that ends the text is no control
    // and stays as it is.
    return byteAt(text, at) == 0xC2 && at + 1 < text.size() && byteAt(text, at + 1) >= 0x80 &&
           byteAt(text, at + 1) <= 0x9F;
}

void appendByteEscape(std::string& result, unsigned char byte) {
    result += "\\x";
    result += lowerHexDigits[byte >> 4];
    result += lowerHexDigits[byte & 0xF];
}

// "\u{202E}" for the bidirectional control at `at`.
void appendBidirectionalControlEscape(std::string& result, std::string_view text, std::size_t at) {
    // E2 80 AE gives 0x2000 | 0x0 | 0x2E, which is 0x202E. The caller must have checked that all
    // three bytes are there.
    const unsigned codePoint = (byteAt(text, at) & 0x0Fu) << 12 |
                               (byteAt(text, at + 1) & 0x3Fu) << 6 | (byteAt(text, at + 2) & 0x3Fu);
    result += "\\u{";
    // Shifts 12, 8, 4 and 0 write four digits, enough for code points up to U+2069.
    for (int shift = 12; shift >= 0; shift -= 4) {
        result += upperHexDigits[(codePoint >> shift) & 0xF];
    }
    result += '}';
}

} // namespace

bool isBidirectionalControlAt(std::string_view text, std::size_t at) {
    if (at + bidirectionalControlLength > text.size() || text[at] != bidirectionalControlLeadByte) {
        return false;
    }
    const unsigned char second = byteAt(text, at + 1);
    const unsigned char third = byteAt(text, at + 2);
    // E2 80 AA–AE are U+202A–U+202E (embeddings, overrides, their pop); E2 81 A6–A9 are
    // U+2066–U+2069 (isolates and their pop).
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// `text` must not view `into`, whose buffer may move as it grows.
void appendPrintable(std::string& into, std::string_view text) {
    // Runs of bytes that need no escape go in whole.
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = byteAt(text, at);
        std::size_t escaped = 0;
        if (isC0OrDelete(byte)) {
            escaped = 1;
        } else if (isC1ControlAt(text, at)) {
            escaped = 2;
        } else if (isBidirectionalControlAt(text, at)) {
            escaped = bidirectionalControlLength;
        }
        if (escaped == 0) {
            ++at;
            continue;
        }
        into.append(text.substr(run, at - run));
        // The length alone tells the cases apart: 3 is a bidirectional control, 1 or 2 a control
        // character escaped byte by byte.
        if (escaped == bidirectionalControlLength) {
            appendBidirectionalControlEscape(into, text, at);
        } else {
            for (std::size_t part = 0; part < escaped; ++part) {
                appendByteEscape(into, byteAt(text, at + part));
            }
        }
        at += escaped;
        run = at;
    }
    // After an escape that ends the text, `run` equals the size, and substr then gives an empty
    // view.
    into.append(text.substr(run));
}

std::string printable(std::string_view text) {
    std::string result;
    // A lower bound: escapes only lengthen the text, one byte to 4, two to 8 and three to 8.
    result.reserve(text.size());
    appendPrintable(result, text);
    return result;
}

void makeBidirectionalControlsVisible(std::string& text) {
    // std::string's find of one byte is a memchr.
    const std::size_t first = text.find(bidirectionalControlLeadByte);
    if (first == std::string::npos) {
        return;
    }
    // No control can begin before the first lead byte, so that stretch is copied unchecked.
    std::string result(text, 0, first);
    result.reserve(text.size() + 8);
    for (std::size_t at = first; at < text.size();) {
        if (isBidirectionalControlAt(text, at)) {
            appendBidirectionalControlEscape(result, text, at);
            at += bidirectionalControlLength;
        } else {
            result += text[at];
            at += 1;
        }
    }
    // Replaced only now, because the loop still reads the old bytes.
    text = std::move(result);
}

} // namespace sourcepane
