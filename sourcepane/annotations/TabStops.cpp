// Tab stops: the EditorConfig look-up and the expansion of a line's tabs.
#include "TabStops.h"

#include "EditorConfig.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace sourcepane {

namespace {

// A width EditorConfig gave as text, when it is a whole number the panes take.
std::optional<int> tabWidthOf(std::string_view text) {
    int width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (width < 1 || width > widestTabWidth) {
        return std::nullopt;
    }
    return width;
}

// How many bytes the valid UTF-8 sequence at `bytes[at]` takes, or 0 when that byte begins no
// valid sequence (a stray continuation byte, a truncated or overlong sequence, a surrogate, or
// beyond U+10FFFF): the rules the panes' decoding follows.
std::size_t validSequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char lowest = 0x80; // the second byte's range, narrowed for the lead's edge cases
    unsigned char highest = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        lowest = lead == 0xe0 ? 0xa0 : 0x80;  // not overlong
        highest = lead == 0xed ? 0x9f : 0xbf; // not a surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        lowest = lead == 0xf0 ? 0x90 : 0x80;  // not overlong
        highest = lead == 0xf4 ? 0x8f : 0xbf; // not beyond U+10FFFF
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(at + 1) < lowest || byte(at + 1) > highest) {
        return 0;
    }
    for (std::size_t index = at + 2; index < at + length; ++index) {
        if (byte(index) < 0x80 || byte(index) > 0xbf) {
            return 0;
        }
    }
    return length;
}

// Walks `bytes` a column at a time as a pane shows them: `tab(spaces)` for a tab that reaches
// the next stop `spaces` columns on, `character(at, length)` for each character (a valid UTF-8
// sequence, or a byte that begins none, which shows as U+FFFD).
template <typename Tab, typename Character>
void walkColumns(std::string_view bytes, int tabWidth, Tab tab, Character character) {
    const auto width = static_cast<std::size_t>(tabWidth);
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] == '\t') {
            const std::size_t spaces = width - column % width;
            tab(spaces);
            column += spaces;
            ++at;
            continue;
        }
        const std::size_t length = std::max<std::size_t>(1, validSequenceLength(bytes, at));
        character(at, length);
        ++column;
        at += length;
    }
}

} // namespace

int tabWidthFor(const std::string& path) {
    const EditorConfigSettings settings = editorConfigFor(path);
    return tabWidthOf(settings.tabWidth)
        .value_or(tabWidthOf(settings.indentSize).value_or(defaultTabWidth));
}

std::string expandTabs(std::string_view bytes, int tabWidth) {
    if (bytes.find('\t') == std::string_view::npos) {
        return std::string(bytes);
    }
    std::string expanded;
    expanded.reserve(bytes.size() + static_cast<std::size_t>(tabWidth));
    walkColumns(
        bytes, tabWidth, [&](std::size_t spaces) { expanded.append(spaces, ' '); },
        [&](std::size_t at, std::size_t length) { expanded.append(bytes.substr(at, length)); });
    return expanded;
}

std::size_t columnsOf(std::string_view bytes, int tabWidth) {
    std::size_t columns = 0;
    walkColumns(
        bytes, tabWidth, [&](std::size_t spaces) { columns += spaces; },
        [&](std::size_t, std::size_t) { ++columns; });
    return columns;
}

} // namespace sourcepane
