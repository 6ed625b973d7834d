// The check of a layout's text before the layout loader sees it: its size, its shape, its files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace toolkit {

// The most a layout may hold: bytes of text, elements nested in one another (a widget inside a
// layout inside a widget takes three levels), and widgets.
constexpr std::size_t largestLayoutBytes = std::size_t{1} << 20;
constexpr int deepestLayoutNesting = 64;
constexpr int mostLayoutWidgets = 500;

// Reads `text`, a Qt Designer .ui layout, once as a stream of XML and returns it ready for the
// loader, with every file it names written as the absolute path (or file URL, where a URL is
// read) of the file checked, so that the loader and the widgets open exactly those files,
// whatever the process's current directory.
//
// The files a layout names are the images of <pixmap> and icons, the url(...)s of style sheets,
// and the images of rich text (src and background attributes, CSS url(...), markdown images).
// Each is resolved relative to `directory`, the layout's own directory, and must be a regular
// file inside it, or a Qt resource (":/..."); so must any variant for high-resolution screens
// ("name@2x.png") beside it, and an SVG image may refer to nothing outside itself. Links may
// name web or mail addresses, or places in the same text; documents to open (a text browser's
// source, a link to a file, an imported style sheet) and properties set from a style sheet
// (qproperty-...) are refused, and so are backslashes in a style sheet and character
// references that spell a url( in rich text, which could hide a name from the check.
// `directory` empty (a layout built into the program) allows Qt resources only.
//
// Throws LayoutError, its message a phrase that says what is wrong and where ("line 12: ..."),
// when the text is larger than largestLayoutBytes, its elements are nested deeper than
// deepestLayoutNesting, it holds more than mostLayoutWidgets widgets, it is not XML, it has a
// document type declaration or XML namespaces (which a layout never needs), or a file it names
// breaks the rules above. Costs one pass over the text, a few file-system calls per distinct
// file named, and a read of each SVG image among them (at most 1 MiB each).
std::string checkLayout(std::string_view text, const std::filesystem::path& directory);

} // namespace toolkit
