// Reading a file's EditorConfig through libeditorconfig, and finding the files it reads.
#include "EditorConfig.h"

#include "Marks.h"

#include <editorconfig/editorconfig.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace sourcepane {

namespace {

// Lets unique_ptr destroy the library's handle on each return path of editorConfigFor, the failed
// parse included.
struct HandleDeleter {
    void operator()(void* handle) const { editorconfig_handle_destroy(handle); }
};
using EditorConfigHandle = std::unique_ptr<void, HandleDeleter>;

// The result is a view into `text`, so the caller's buffer must outlive it. "\r" counts as a blank
// because getline on a binary stream leaves it at the end of a "\r\n" line. Text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether the .editorconfig at `file` says root = true in its preamble, before any section.
// EditorConfig reads the key and the value without regard to case, and so does this.
bool saysRoot(const std::filesystem::path& file) {
    // A file that cannot be opened yields no lines, so the answer is then false.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        // The first section header ends the preamble, so a "root = true" below it does not count.
        if (text.starts_with('[')) {
            return false;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // " Root = TRUE\r" splits at the first "=" into "Root" and "TRUE" once trimmed, and
        // matches after lower-casing.
        if (asciiLowerCased(trimmed(text.substr(0, equals))) == "root" &&
            asciiLowerCased(trimmed(text.substr(equals + 1))) == "true") {
            return true;
        }
    }
    return false;
}

} // namespace

EditorConfigSettings editorConfigFor(const std::string& path) {
    EditorConfigSettings settings;
    std::error_code error;
    // The library expects a full path, as it looks for .editorconfig files in the folders above
    // it.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return settings;
    }
    const EditorConfigHandle handle(editorconfig_handle_init());
    if (!handle || editorconfig_parse(absolute.c_str(), handle.get()) != 0) {
        return settings;
    }
    const int count = editorconfig_handle_get_name_value_count(handle.get());
    for (int index = 0; index < count; ++index) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), index, &name, &value);
        if (name == nullptr || value == nullptr) {
            continue;
        }
        const std::string_view key(name);
        if (key == "tab_width") {
            settings.tabWidth = value;
        } else if (key == "indent_size") {
            settings.indentSize = value;
        } else if (key == "palimbo_language") {
            settings.language = value;
        }
    }
    return settings;
}

// Walks from the file's own folder up to the first root = true or the top of the file system, so
// the nearest file comes first.
std::vector<std::string> editorConfigFilesFor(const std::string& path) {
    std::vector<std::string> files;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return files;
    }
    const std::filesystem::path workingFolder = std::filesystem::current_path(error);
    const bool relative = std::filesystem::path(path).is_relative() && !error;
    const auto shown = [&](const std::filesystem::path& file) {
        // With working folder /work/app and path src/a.c, the candidates read src/.editorconfig,
        // .editorconfig, ../.editorconfig.
        return relative ? file.lexically_relative(workingFolder).string() : file.string();
    };
    std::filesystem::path folder = absolute.parent_path();
    for (bool ownFolder = true;; ownFolder = false) {
        const std::filesystem::path candidate = folder / ".editorconfig";
        const bool there = std::filesystem::is_regular_file(candidate, error);
        // The file's own folder is listed even when it holds no .editorconfig, so an entry need
        // not exist.
        if (there || ownFolder) {
            files.push_back(shown(candidate));
        }
        // Tested after the push, so the root file itself is listed. Comparing with the parent ends
        // the loop where going up no longer changes the folder.
        if ((there && saysRoot(candidate)) || folder == folder.root_path() ||
            folder.parent_path() == folder) {
            return files;
        }
        folder = folder.parent_path();
    }
}

} // namespace sourcepane
