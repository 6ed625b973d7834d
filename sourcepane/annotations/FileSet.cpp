// Captions, notes and the case check over every loaded file, for the program and the HTML export
// alike.
#include "FileSet.h"

#include "Marks.h"
#include "PrintableText.h"

#include <algorithm>
#include <iterator>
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

namespace {

// Every procedure name of any of `files`, each once, in the browser's byte order.
std::vector<std::string> everyName(const std::vector<NamedSource>& files) {
    std::vector<std::string> names;
    for (const NamedSource& file : files) {
        std::vector<std::string> own = file.source->procedureNames();
        names.insert(names.end(), std::make_move_iterator(own.begin()),
                     std::make_move_iterator(own.end()));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The caption `source` gives region `region` of procedure `name`, or null.
const AnnotatedSource::RegionText* captionEntry(const AnnotatedSource& source,
                                                std::string_view name, RegionNumber region) {
    for (const AnnotatedSource::RegionText& caption : source.captionsOf(name)) {
        if (caption.region == region) {
            return &caption;
        }
    }
    return nullptr;
}

std::string placeOf(std::string_view fileName, std::size_t line) {
    return printable(fileName) + ":" + std::to_string(line);
}

} // namespace

std::vector<std::string> missingProcedureLines(const std::vector<NamedSource>& files) {
    const std::vector<std::string> names = everyName(files);
    std::vector<std::string> lines;
    for (const NamedSource& file : files) {
        for (const std::string& name : names) {
            if (!file.source->hasProcedure(name)) {
                lines.push_back("procedure annotation " + printable(name) + " not in file " +
                                printable(file.fileName) + "\n");
            }
        }
    }
    return lines;
}

std::vector<std::string> captionAndNoteWarnings(const std::vector<NamedSource>& files) {
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const NamedSource& file = files[index];
        std::vector<std::pair<std::size_t, std::string>> warnings; // by line
        for (const std::string& name : file.source->procedureNames()) {
            std::vector<RegionNumber> tagged;
            for (const NamedSource& other : files) {
                const std::vector<RegionNumber> regions = other.source->regionsOf(name);
                tagged.insert(tagged.end(), regions.begin(), regions.end());
            }
            std::sort(tagged.begin(), tagged.end());
            const auto isTagged = [&tagged](RegionNumber region) {
                return std::binary_search(tagged.begin(), tagged.end(), region);
            };
            const std::string procedure = printable(name);
            const auto warn = [&](const AnnotatedSource::RegionText& text, std::string_view kind,
                                  std::string_view what) {
                warnings.emplace_back(text.line, placeOf(file.fileName, text.line) +
                                                     ": warning: " + std::string(kind) +
                                                     " for region " + std::to_string(text.region) +
                                                     " of " + procedure + std::string(what) + "\n");
            };
            for (const AnnotatedSource::RegionText& caption : file.source->captionsOf(name)) {
                if (!isTagged(caption.region)) {
                    warn(caption, "caption", ", which no file tags");
                    continue;
                }
                for (std::size_t earlier = 0; earlier < index; ++earlier) {
                    if (const AnnotatedSource::RegionText* shown =
                            captionEntry(*files[earlier].source, name, caption.region)) {
                        warn(caption, "caption",
                             " not shown: " + placeOf(files[earlier].fileName, shown->line) +
                                 " gives the one shown");
                        break;
                    }
                }
            }
            for (const AnnotatedSource::RegionText& note : file.source->notesOf(name)) {
                if (!isTagged(note.region)) {
                    warn(note, "note", ", which no file tags");
                }
            }
        }
        std::stable_sort(warnings.begin(), warnings.end(), [](const auto& left, const auto& right) {
            return left.first < right.first;
        });
        for (auto& warning : warnings) {
            lines.push_back(std::move(warning.second));
        }
    }
    return lines;
}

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
