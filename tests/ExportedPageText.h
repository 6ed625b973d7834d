// Reading an exported page's code as a reader sees it, for the tests of the program and the
// exporter alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One row of code as the page's text shows it: the file's line number and the line's text.
struct CodeRow {
    std::uint32_t number = 0;
    std::string text;
    bool operator==(const CodeRow&) const = default;
};

// Every row of code in `html`, in order: each row's number (0 for a row standing for lines left
// out) and its <span class="text"> with its syntax spans taken out and its character references
// read back.
std::vector<CodeRow> codeRowsOf(std::string_view html);

// The texts of every row of code in the page's own text, in page order.
std::vector<std::string> shownCodeLines(std::string_view page);

// Whether some row of the page's text reads exactly `line`.
bool showsCodeLine(std::string_view page, std::string_view line);

// The HTML of the page's code of procedure `procedure` (its index in the menu) in file `file`,
// empty when the page's text holds none.
std::string_view codeOfPane(std::string_view page, std::size_t procedure, std::size_t file);

} // namespace testsupport
