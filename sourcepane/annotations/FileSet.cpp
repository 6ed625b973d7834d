// Captions, notes and the case check over every loaded file, for the program and the HTML export
// alike.
#include "FileSet.h"

#include "Marks.h"
#include "PrintableText.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace sourcepane {

std::string_view captionOf(const std::vector<NamedSource>& files, std::string_view procedure,
                           RegionNumber region) {
    for (const NamedSource& file : files) {
        if (const std::string_view caption = file.source->captionOf(procedure, region);
            !caption.empty()) {
            return caption;
        }
    }
    return {};
}

std::vector<FileNote> notesOf(const std::vector<NamedSource>& files, std::string_view procedure,
                              RegionNumber region) {
    std::vector<FileNote> notes;
    for (const NamedSource& file : files) {
        if (const std::string_view note = file.source->noteOf(procedure, region); !note.empty()) {
            notes.push_back({file.fileName, note});
        }
    }
    return notes;
}

std::string shortenedCaption(std::string_view caption, std::size_t longest) {
    if (caption.size() <= longest) {
        return std::string(caption);
    }
    std::size_t cut = longest;
    // Back over continuation bytes, so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(caption[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    while (cut > 0 && caption[cut - 1] == ' ') {
        --cut;
    }
    return std::string(caption.substr(0, cut)) + "\u2026";
}

namespace {

std::string fileList(const std::vector<std::string_view>& fileNames) {
    std::string list;
    for (const std::string_view name : fileNames) {
        if (!list.empty()) {
            list += ", ";
        }
        list += printable(name);
    }
    return list;
}

} // namespace

std::vector<std::string> namesDifferingOnlyInCase(const std::vector<NamedSource>& files) {
    // Every name with the files that annotate it, in byte order; then the names grouped by their
    // folded case.
    std::map<std::string, std::vector<std::string_view>> filesOfName;
    for (const NamedSource& file : files) {
        for (std::string& name : file.source->procedureNames()) {
            std::vector<std::string_view>& names = filesOfName[std::move(name)];
            if (names.empty() || names.back() != file.fileName) {
                names.push_back(file.fileName);
            }
        }
    }
    std::map<std::string, std::vector<const std::string*>> namesOfFolded;
    for (const auto& [name, fileNames] : filesOfName) {
        namesOfFolded[asciiLowerCased(name)].push_back(&name);
    }
    std::vector<std::pair<const std::string*, const std::string*>> pairs;
    for (const auto& [folded, names] : namesOfFolded) {
        for (std::size_t first = 0; first < names.size(); ++first) {
            for (std::size_t second = first + 1; second < names.size(); ++second) {
                pairs.emplace_back(names[first], names[second]);
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& left, const auto& right) {
        return std::tie(*left.first, *left.second) < std::tie(*right.first, *right.second);
    });
    std::vector<std::string> lines;
    lines.reserve(pairs.size());
    for (const auto& [first, second] : pairs) {
        lines.push_back("warning: " + printable(*first) + " (" + fileList(filesOfName[*first]) +
                        ") and " + printable(*second) + " (" + fileList(filesOfName[*second]) +
                        ") differ only in case\n");
    }
    return lines;
}

} // namespace sourcepane
