// Captions, notes and the case check over every loaded file, for the program and the HTML export
// alike.
#include "FileSet.h"

#include "Marks.h"
#include "NameSets.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace sourcepane {

// Combines what separately parsed files say about the same procedure and region, and builds the
// warnings that only a comparison between files can give. File order matters: the walk in vector
// order decides which caption is shown and how notes and warnings are listed. Nothing here changes
// a source or keeps state between calls. Captions and notes are handed back as views, good only
// while what they point into lives, whereas the checks return strings of their own.
// captionAndNoteWarnings repeats the first-file-wins rule of captionOf, so the two must change
// together.
std::string_view captionOf(const std::vector<NamedSource>& files, std::string_view procedure,
                           RegionNumber region) {
    for (const NamedSource& file : files) {
        // An empty view counts as no caption, so the search goes on and an empty answer cannot
        // hide a later file's caption.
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

// The ellipsis comes on top of `longest`, so a cut caption can take three bytes more in UTF-8.
// With `longest` 10, "partition the array" is cut before "the", loses the space left at its end
// and becomes "partition…", 12 bytes.
std::string shortenedCaption(std::string_view caption, std::size_t longest) {
    if (caption.size() <= longest) {
        return std::string(caption);
    }
    // The byte at `cut` is the first one dropped, and exists because the caption is longer than
    // `longest`. If it is a continuation byte, its character began earlier and has to go whole:
    // "cafés" is 6 bytes, so with `longest` 4 the cut moves from 4 to 3 and leaves "caf…".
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

// The caption `source` gives region `region` of procedure `name`, or null.
const AnnotatedSource::RegionText* captionEntry(const AnnotatedSource& source,
                                                std::string_view name, RegionNumber region) {
    // Gives the whole entry rather than its text alone, since a warning also needs the line the
    // caption stands on.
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

std::string missingProcedureLines(const std::vector<NamedSource>& files,
                                  const std::vector<std::string>& names) {
    // Sorted names, as the union gives them, are walked along each file's sorted list; others
    // are looked up one by one.
    const bool sorted = std::is_sorted(names.begin(), names.end());
    std::vector<std::pair<std::string_view, std::string_view>> missing; // name, file
    for (const NamedSource& file : files) {
        const AnnotatedSource& source = *file.source;
        // This cursor starts afresh for each file and only moves forward, which is right only
        // while `names` ascends. For a file with Merge and Swap and the names Find, Merge, Sort,
        // Swap, it waits at Merge for the first two, moves to Swap for Sort, and reports Find and
        // Sort.
        std::size_t annotated = 0;
        for (const std::string& name : names) {
            while (sorted && annotated < source.procedureCount() &&
                   source.procedureNameInOrder(annotated) < name) {
                ++annotated;
            }
            // The end test comes first so that no name is asked for past the last one. A match
            // leaves the cursor where it is, so a name given twice matches twice.
            const bool lacked = sorted ? annotated == source.procedureCount() ||
                                             source.procedureNameInOrder(annotated) != name
                                       : !source.hasProcedure(name);
            if (lacked) {
                missing.emplace_back(name, file.fileName);
            }
        }
    }
    constexpr std::string_view opening = "procedure annotation ";
    constexpr std::string_view between = " not in file ";
    // Counts the names as given, plus a newline for each line. It is only a reservation: a name
    // that appendPrintable writes longer makes the text grow.
    std::size_t size = 0;
    for (const auto& [name, fileName] : missing) {
        size += opening.size() + name.size() + between.size() + fileName.size() + 1;
    }
    std::string lines;
    lines.reserve(size);
    for (const auto& [name, fileName] : missing) {
        lines.append(opening);
        appendPrintable(lines, name);
        lines.append(between);
        appendPrintable(lines, fileName);
        lines += '\n';
    }
    return lines;
}

std::string missingProcedureLines(const std::vector<NamedSource>& files) {
    std::vector<const AnnotatedSource*> sources;
    sources.reserve(files.size());
    for (const NamedSource& file : files) {
        sources.push_back(file.source);
    }
    // The temporary union lives until the call returns, which is long enough for the views taken
    // into it, as the result is a text of its own.
    return missingProcedureLines(files, unionOfNames(sources));
}

std::vector<std::string> captionAndNoteWarnings(const std::vector<NamedSource>& files) {
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const NamedSource& file = files[index];
        // Warnings arise procedure by procedure, captions before notes, so each keeps its line for
        // the sort below.
        std::vector<std::pair<std::size_t, std::string>> warnings; // by line
        for (const std::string& name : file.source->procedureNames()) {
            // Tags are gathered from every file, this one included: a caption in a.c for region 3
            // is fine when only b.py tags region 3. Repeated regions do no harm to the binary
            // search, but it needs the sort.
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
                    // An untagged caption gets this one warning only, even if an earlier file
                    // captions the same region.
                    continue;
                }
                // Stops at the first earlier file with an entry, the one to name as shown. If
                // three files caption a region, the second and third are each warned about and
                // both point to the first.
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
        // Only lines are compared, so warnings on one line stay in the order they were made.
        std::stable_sort(warnings.begin(), warnings.end(), [](const auto& left, const auto& right) {
            return left.first < right.first;
        });
        for (auto& warning : warnings) {
            lines.push_back(std::move(warning.second));
        }
    }
    return lines;
}

namespace {

// Names that differ only in ASCII case hash alike and compare equal.
struct FoldedHash {
    // Must fold bytes exactly as FoldedEqual does, or names that compare equal could land in
    // different buckets and be missed. The cast keeps bytes above 127 from being sign-extended
    // into the high bits.
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = 14695981039346656037u; // FNV-1a
        for (const char byte : name) {
            hash = (hash ^ static_cast<unsigned char>(asciiLowerCased(byte))) * 1099511628211u;
        }
        return static_cast<std::size_t>(hash);
    }
};
struct FoldedEqual {
    bool operator()(std::string_view left, std::string_view right) const {
        // The sizes are compared first because std::equal reads as many bytes of `right` as `left`
        // has.
        return left.size() == right.size() &&
               std::equal(left.begin(), left.end(), right.begin(), [](char one, char other) {
                   return asciiLowerCased(one) == asciiLowerCased(other);
               });
    }
};

} // namespace

std::vector<std::string> namesDifferingOnlyInCase(const std::vector<NamedSource>& files) {
    // Each name once into a hash of their folded case, which notes the folded names met in
    // another case too: most names have no such twin, and only those that do are looked at again.
    struct Folded {
        std::string_view first;
        bool inAnotherCase = false;
    };
    std::size_t names = 0;
    for (const NamedSource& file : files) {
        names += file.source->procedureCount();
    }
    std::unordered_map<std::string_view, Folded, FoldedHash, FoldedEqual> folded;
    // The count includes repeats across files, so it is at least the number of keys and the map
    // need not rehash while filling.
    folded.reserve(names);
    bool anyInAnotherCase = false;
    for (const NamedSource& file : files) {
        const AnnotatedSource& source = *file.source;
        for (std::size_t index = 0; index < source.procedureCount(); ++index) {
            const std::string_view name = source.procedureName(index);
            // try_emplace leaves an existing entry alone, so `first` stays the spelling met first.
            // The exact comparison below then tells another spelling from the same name in another
            // file.
            const auto [found, added] = folded.try_emplace(name, Folded{name});
            if (!added && found->second.first != name) {
                found->second.inAnotherCase = true;
                anyInAnotherCase = true;
            }
        }
    }
    if (!anyInAnotherCase) {
        return {};
    }
    // The names of those, each with the files that annotate it, in byte order; then grouped by
    // their folded case.
    std::map<std::string_view, std::vector<std::string_view>> filesOfName;
    for (const NamedSource& file : files) {
        const AnnotatedSource& source = *file.source;
        for (std::size_t index = 0; index < source.procedureCount(); ++index) {
            const std::string_view name = source.procedureName(index);
            // The lookup cannot fail, as the first pass entered every name. It ignores case, so
            // the flag set by swap also selects the Swap met before it.
            if (folded.find(name)->second.inAnotherCase) {
                filesOfName[name].push_back(file.fileName);
            }
        }
    }
    std::map<std::string, std::vector<std::string_view>> namesOfFolded;
    // The map is walked in byte order, so each group's names come out ascending and each pair
    // below has its smaller name first.
    for (const auto& [name, fileNames] : filesOfName) {
        namesOfFolded[asciiLowerCased(name)].push_back(name);
    }
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    for (const auto& [foldedName, names] : namesOfFolded) {
        // Every pair in a group gets a line: SWAP, Swap and swap give three.
        for (std::size_t first = 0; first < names.size(); ++first) {
            for (std::size_t second = first + 1; second < names.size(); ++second) {
                pairs.emplace_back(names[first], names[second]);
            }
        }
    }
    // Groups come in folded order, which is not the names' byte order: the group of alphA and
    // alpha precedes that of Beta and beta, yet "Beta" sorts before "alphA".
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::string> lines;
    lines.reserve(pairs.size());
    for (const auto& [first, second] : pairs) {
        lines.push_back("warning: " + printable(first) + " (" + fileList(filesOfName[first]) +
                        ") and " + printable(second) + " (" + fileList(filesOfName[second]) +
                        ") differ only in case\n");
    }
    return lines;
}

} // namespace sourcepane
