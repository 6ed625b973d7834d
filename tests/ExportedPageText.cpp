// Rows of code read back out of an exported page's HTML.
#include "ExportedPageText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace testsupport {

namespace {

constexpr std::string_view numberOpening = "<span class=\"line-number\">";
constexpr std::string_view textOpening = "<span class=\"text\"";
constexpr std::string_view rowClosing = "</span></div>";

// The five references the page writes, and what they stand for.
constexpr std::array<std::pair<std::string_view, char>, 5> references = {
    {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}}};

std::string textOf(std::string_view html) {
    std::string text;
    for (std::size_t at = 0; at < html.size();) {
        if (html[at] == '<') {
            at = html.find('>', at) + 1;
            continue;
        }
        const auto* reference =
            std::find_if(references.begin(), references.end(), [&](const auto& entry) {
                return html.substr(at).starts_with(entry.first);
            });
        if (reference != references.end()) {
            text += reference->second;
            at += reference->first.size();
            continue;
        }
        text += html[at++];
    }
    return text;
}

} // namespace

std::vector<CodeRow> codeRowsOf(std::string_view html) {
    std::vector<CodeRow> rows;
    for (std::size_t at = html.find(numberOpening); at != std::string_view::npos;
         at = html.find(numberOpening, at)) {
        at += numberOpening.size();
        // A row standing for lines left out has no number, and attributes on its text.
        const std::string number(html.substr(at, html.find('<', at) - at));
        const std::size_t text = html.find('>', html.find(textOpening, at)) + 1;
        const std::size_t end = html.find(rowClosing, text);
        rows.push_back({number.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(number)),
                        textOf(html.substr(text, end - text))});
        at = end;
    }
    return rows;
}

std::vector<std::string> shownCodeLines(std::string_view page) {
    std::vector<std::string> lines;
    for (CodeRow& row : codeRowsOf(page)) {
        lines.push_back(std::move(row.text));
    }
    return lines;
}

bool showsCodeLine(std::string_view page, std::string_view line) {
    const std::vector<std::string> lines = shownCodeLines(page);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string_view codeOfPane(std::string_view page, std::size_t procedure, std::size_t file) {
    const std::string opening =
        "id=\"text-" + std::to_string(procedure) + "-" + std::to_string(file) + "\">";
    const std::size_t start = page.find(opening);
    if (start == std::string_view::npos) {
        return {};
    }
    // The code's rows are one a line; the line that closes the code holds its </div> alone.
    const std::size_t end = page.find("\n</div>\n", start);
    return page.substr(start + opening.size(), end - start - opening.size());
}

} // namespace testsupport
