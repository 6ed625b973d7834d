// Escapes for a web page's contexts: HTML text and attributes, JSON in a script, URL fragments.
#include "PageText.h"

#include "sourcepane/annotations/PrintableText.h"

#include <QString>

#include <cstdint>

namespace pageexport {

namespace {

// Percent escapes are written in upper case, as URLs usually are; \u escapes in lower case.
constexpr std::string_view upperHexDigits = "0123456789ABCDEF";
constexpr std::string_view lowerHexDigits = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, std::uint16_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += lowerHexDigits[(unit >> shift) & 0xf];
    }
}

// The ranges are spelled out because std::isalnum can depend on the locale.
bool isUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR in UTF-8: E2 80 A8 and E2 80 A9.
bool isLineOrParagraphSeparatorAt(std::string_view text, std::size_t at) {
    // The length test comes first, so a text that ends after E2 80 is never read past its end.
    return at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x80' &&
           (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

} // namespace

std::string shownText(std::string_view bytes) {
    // printable() runs first and may leave invalid bytes as they are; the decoding after it
    // replaces those.
    return validUtf8(sourcepane::printable(bytes));
}

std::string validUtf8(std::string_view text) {
    // Goes through UTF-16 and back. The size is passed, so a NUL byte does not end the text, and
    // the result can be longer than the input, since U+FFFD takes three bytes.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Escape a text once only: a second pass would turn "&lt;" into "&amp;lt;", and the reader would
// see the reference itself.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        switch (character) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += character;
        }
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        const auto byte = static_cast<unsigned char>(character);
        if (isLineOrParagraphSeparatorAt(text, index)) {
            appendUnicodeEscape(out, text[index + 2] == '\xA8' ? 0x2028 : 0x2029);
            // Skips the separator's last two bytes; the loop's own step passes the first.
            index += 2;
            continue;
        }
        if (character == '"' || character == '\\') {
            out += '\\';
            out += character;
            continue;
        }
        // Compared as unsigned: where char is signed, the bytes of a multi-byte character are
        // negative and would otherwise count as control characters.
        if (byte < 0x20 || character == '<' || character == '>' || character == '&') {
            appendUnicodeEscape(out, byte);
            continue;
        }
        out += character;
    }
    out += '"';
}

std::string percentEncoded(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char character : bytes) {
        // Unsigned, so that the shift gives an index from 0 to 15: byte 0xE9 gives 14 and 9,
        // written "%E9".
        const auto byte = static_cast<unsigned char>(character);
        if (isUnreserved(byte)) {
            out += character;
            continue;
        }
        out += '%';
        out += upperHexDigits[byte >> 4];
        out += upperHexDigits[byte & 0xf];
    }
    return out;
}

} // namespace pageexport
