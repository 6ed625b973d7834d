// Tab stops: how wide a file's tabs are, and a line's tabs turned into spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sourcepane {

// Columns between tab stops where nothing says otherwise.
inline constexpr int defaultTabWidth = 8;
// The widest tab stops a file may ask for; a wider (or a zero or negative) width is not taken.
inline constexpr int widestTabWidth = 32;

// The width of the tab stops for the file at `path` (relative to the working directory, or
// absolute): EditorConfig's tab_width for it, else its indent_size, when an .editorconfig
// applies to it and gives a whole number from 1 to widestTabWidth; else defaultTabWidth. Reads
// the .editorconfig files from the file's folder up to the root (or the one that says
// root = true) on every call; one that cannot be read or parsed counts as none. Costs a few file
// reads; safe to call from any thread.
int tabWidthFor(const std::string& path);

// `bytes`, a line of possibly invalid UTF-8, with each tab replaced by spaces up to the next
// column that is a multiple of `tabWidth` (from 1 to widestTabWidth). A column is taken by each
// character of a valid UTF-8 sequence and by each byte that is not part of one (a pane shows
// that byte as U+FFFD); a line without tabs comes back as it is. Linear in the line's length.
std::string expandTabs(std::string_view bytes, int tabWidth);

// How many columns `bytes` takes once expanded as expandTabs expands it: its width in a
// fixed-pitch font. Linear in the line's length; makes no string.
std::size_t columnsOf(std::string_view bytes, int tabWidth);

} // namespace sourcepane
