// Which language colours a file: source-highlight's map of names, Palimbo's own mappings for names
// the map lacks, and the author's choice in EditorConfig.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sourcepane {

// source-highlight keeps global state in its parsers (of the map and of language files) and a
// cached data directory in its settings: both are reached under this lock only, which is taken
// alone (see the lock table in docs/ARCHITECTURE.md).
std::mutex& syntaxLibraryMutex();

// Whether a language file colours nothing: none ("") or source-highlight's "nohilite.lang".
bool isPlainLanguage(std::string_view languageFile);

// Where one name's colours come from: source-highlight's lang.map, or Palimbo's own mapping of
// a name the map lacks to the language nearest it.
enum class MappingOrigin { LanguageMap, Palimbo };

// A file name's extension (or a whole name, such as "makefile") and the language file that
// colours it.
struct LanguageMapping {
    std::string name;         // "c", "tsx"
    std::string languageFile; // "c.lang", "javascript.lang"
    MappingOrigin origin = MappingOrigin::LanguageMap;
    bool operator==(const LanguageMapping&) const = default;
};

// Palimbo's own mappings, used for names the map lacks: TypeScript as JavaScript, Kotlin and
// Dart as Java.
std::vector<LanguageMapping> builtInLanguageMappings();

// Every mapping to a language that colours something (not to a plain one), lang.map's in
// `dataDirectory` and Palimbo's own for names it lacks, sorted by language file, then name.
// Throws what source-highlight throws for a map that cannot be read or parsed.
std::vector<LanguageMapping> languageMappings(const std::string& dataDirectory);

// The language for one file, and what to tell of the author's choice.
struct LanguageChoice {
    // The language file in `dataDirectory` ("c.lang"); empty, or "nohilite.lang", for plain.
    std::string languageFile;
    // "FILE: warning: palimbo_language = NAME in .editorconfig names no language; ...\n" when
    // the file's EditorConfig names a language there is none of, else empty. FILE and NAME
    // printable.
    std::string warning;
};

// The language that colours `fileName` (a path as given): the one its EditorConfig's
// palimbo_language names (a name of the map, such as "javascript" or "js", or a language file's
// name without ".lang"), else the one the map gives its extension or whole name, else Palimbo's
// own mapping. Reads the file's .editorconfig files and the map; a map that cannot be read gives
// plain, and never throws for that. Takes the library's lock.
LanguageChoice languageFor(std::string_view fileName, const std::string& dataDirectory);

// languageFor(fileName, defaultSyntaxDataDirectory()).warning, for whoever tells of a file's
// complaints as it loads; reads nothing but the file's .editorconfig files when they choose no
// language, which is the usual case.
std::string languageWarningFor(std::string_view fileName);

} // namespace sourcepane
