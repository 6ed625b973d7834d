// The README's list of the languages that get colours, made from the highlighter's own mappings:
//   language_list               prints the list
//   language_list --check FILE  exits 1, printing the list as it should be, when FILE's differs
//   language_list --write FILE  puts the list into FILE (a temporary file renamed into place)
// The list stands in FILE between the two marker lines below, which it keeps.
#include "io/OsError.h"
#include "io/ReplacingFile.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/Languages.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view listStart =
    "<!-- The languages that get colours: made by scripts/readme-languages from the "
    "highlighter's mappings; edit it there, not here. -->\n";
constexpr std::string_view listEnd = "<!-- The end of the languages that get colours. -->\n";

std::string quoted(const std::string& name) {
    return "`" + name + "`";
}

// One row per language file, its names joined; Palimbo's own after the map's.
std::string languageList() {
    const std::vector<sourcepane::LanguageMapping> mappings =
        sourcepane::languageMappings(sourcepane::defaultSyntaxDataDirectory());
    std::string list = "| Language (`palimbo_language`) | Extensions and names it colours |\n"
                       "|---|---|\n";
    for (std::size_t first = 0; first < mappings.size();) {
        const std::string& file = mappings[first].languageFile;
        std::string fromMap;
        std::string own;
        std::size_t next = first;
        for (; next < mappings.size() && mappings[next].languageFile == file; ++next) {
            std::string& names =
                mappings[next].origin == sourcepane::MappingOrigin::Palimbo ? own : fromMap;
            names += (names.empty() ? "" : ", ") + quoted(mappings[next].name);
        }
        const std::string language = file.substr(0, file.size() - std::string_view(".lang").size());
        list += "| " + quoted(language) + " | " + fromMap;
        if (!own.empty()) {
            list += (fromMap.empty() ? "" : "; ") + std::string("Palimbo's own: ") + own;
        }
        list += " |\n";
        first = next;
    }
    return list;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `text` with the part between the markers replaced by `list`; throws without both markers.
std::string withList(const std::string& text, const std::string& list) {
    const std::size_t start = text.find(listStart);
    const std::size_t end = text.find(listEnd);
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw std::runtime_error("the file lacks the list's two marker lines");
    }
    const std::size_t from = start + listStart.size();
    return text.substr(0, from) + list + text.substr(end);
}

} // namespace

int main(int argumentCount, char** arguments) {
    try {
        const std::string list = languageList();
        if (argumentCount == 1) {
            std::cout << list;
            return 0;
        }
        const std::string mode = arguments[1];
        if (argumentCount != 3 || (mode != "--check" && mode != "--write")) {
            std::cerr << "usage: language_list [--check FILE | --write FILE]\n";
            return 2;
        }
        const std::string path = arguments[2];
        const std::string text = readWhole(path);
        const std::string wanted = withList(text, list);
        if (mode == "--write") {
            io::replaceFile(path, wanted, io::Waiting::MayWait);
            return 0;
        }
        if (wanted == text) {
            return 0;
        }
        std::cout << path
                  << " lists other languages than the highlighter colours; run "
                     "scripts/readme-languages. The list should read:\n"
                  << list;
        return 1;
    } catch (const io::OsError& error) {
        std::cerr << "language_list: " << std::strerror(error.errorNumber()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "language_list: " << error.what() << "\n";
    }
    return 1;
}
