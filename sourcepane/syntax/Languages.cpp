// Choosing a file's language: EditorConfig's palimbo_language, lang.map, Palimbo's own mappings.
#include "Languages.h"

#include "Highlighter.h"

#include "sourcepane/annotations/EditorConfig.h"
#include "sourcepane/annotations/PrintableText.h"

#include <srchilite/langmap.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace sourcepane {

namespace {

struct OwnMapping {
    std::string_view name;
    std::string_view languageFile;
};

// Where source-highlight has no grammar of a language but one close to it: TypeScript's syntax
// is JavaScript's with types, Kotlin's and Dart's keywords, strings and comments Java's. Swift
// and Julia have none close enough, and stay plain unless the author chooses one.
constexpr OwnMapping ownMappings[] = {{"ts", "javascript.lang"},
                                      {"tsx", "javascript.lang"},
                                      {"kt", "java.lang"},
                                      {"kts", "java.lang"},
                                      {"dart", "java.lang"}};

// The map looks at the extension of what it is given; a folder with a dot in its name must not
// count, so it gets the last part of the path only.
std::string lastPathPart(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

// A name as the map and the language files have them: letters, digits, "_", "+" and "-", so a
// value from EditorConfig can never name a file outside the data directory.
bool isLanguageName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= '0' && byte <= '9') || byte == '_' || byte == '+' || byte == '-';
    });
}

// The language file of a name the author chose, or empty when there is none of it.
std::string chosenLanguageFile(srchilite::LangMap& map, const std::string& dataDirectory,
                               const std::string& language) {
    if (!isLanguageName(language)) {
        return {};
    }
    if (std::string mapped = map.getFileName(language); !mapped.empty()) {
        return mapped;
    }
    std::error_code error;
    const std::string file = language + ".lang";
    return std::filesystem::is_regular_file(std::filesystem::path(dataDirectory) / file, error)
               ? file
               : std::string();
}

// The language file for a file name by the map, else by Palimbo's own mappings.
std::string mappedLanguageFile(srchilite::LangMap& map, std::string_view fileName) {
    const std::string name = lastPathPart(fileName);
    if (std::string mapped = map.getMappedFileNameFromFileName(name); !mapped.empty()) {
        return mapped;
    }
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) {
        return {};
    }
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (const OwnMapping& own : ownMappings) {
        if (own.name == extension) {
            return std::string(own.languageFile);
        }
    }
    return {};
}

} // namespace

bool isPlainLanguage(std::string_view languageFile) {
    return languageFile.empty() || languageFile == "nohilite.lang";
}

std::mutex& syntaxLibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<LanguageMapping> builtInLanguageMappings() {
    std::vector<LanguageMapping> mappings;
    for (const OwnMapping& own : ownMappings) {
        mappings.push_back(
            {std::string(own.name), std::string(own.languageFile), MappingOrigin::Palimbo});
    }
    return mappings;
}

std::vector<LanguageMapping> languageMappings(const std::string& dataDirectory) {
    std::vector<LanguageMapping> mappings;
    {
        std::scoped_lock lock(syntaxLibraryMutex());
        srchilite::LangMap map(dataDirectory, "lang.map");
        map.open();
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            if (!isPlainLanguage(entry->second)) {
                mappings.push_back({entry->first, entry->second, MappingOrigin::LanguageMap});
            }
        }
        for (const LanguageMapping& own : builtInLanguageMappings()) {
            if (map.getFileName(own.name).empty()) {
                mappings.push_back(own);
            }
        }
    }
    std::sort(mappings.begin(), mappings.end(), [](const auto& left, const auto& right) {
        return std::tie(left.languageFile, left.name) < std::tie(right.languageFile, right.name);
    });
    return mappings;
}

LanguageChoice languageFor(std::string_view fileName, const std::string& dataDirectory) {
    const std::string language = editorConfigFor(std::string(fileName)).language;
    LanguageChoice choice;
    std::scoped_lock lock(syntaxLibraryMutex());
    try {
        srchilite::LangMap map(dataDirectory, "lang.map");
        map.open();
        if (!language.empty()) {
            choice.languageFile = chosenLanguageFile(map, dataDirectory, language);
            if (!choice.languageFile.empty()) {
                return choice;
            }
            choice.warning = printable(fileName) +
                             ": warning: palimbo_language = " + printable(language) +
                             " in .editorconfig names no language; its colours go by its name\n";
        }
        choice.languageFile = mappedLanguageFile(map, fileName);
    } catch (const std::exception&) {
        // A missing or broken map: the text is still worth showing, plain.
        choice.languageFile.clear();
    }
    return choice;
}

std::string languageWarningFor(std::string_view fileName) {
    if (editorConfigFor(std::string(fileName)).language.empty()) {
        return {};
    }
    return languageFor(fileName, defaultSyntaxDataDirectory()).warning;
}

} // namespace sourcepane
