// Looking up a named resource in directories and built-in bundles, in order.
#include "ResourcePath.h"

#include "Quoting.h"
#include <fstream>
#include <sstream>
#include <system_error>

namespace toolkit {

namespace {

// Reads a whole file that is known to exist. A file that exists but cannot be read is an error
// of its own: silently passing over it to the next place would hide a broken replacement.
std::string readExistingFile(const std::filesystem::path& file, std::string_view name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (std::filesystem::is_directory(status)) {
        throw LayoutError("resource " + inQuotes(name) + ": " + inQuotes(file.string()) +
                          " is a directory, not a file");
    }
    // Opening a named pipe would wait for a writer that may never come, and a device such as
    // /dev/zero never ends: start-up would hang before any window is shown.
    if (!std::filesystem::is_regular_file(status)) {
        throw LayoutError("resource " + inQuotes(name) + ": " + inQuotes(file.string()) +
                          " is not a regular file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw LayoutError("resource " + inQuotes(name) + ": cannot open " +
                          inQuotes(file.string()) + " for reading");
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file makes operator<< set failbit without reading anything; only badbit says
    // that reading failed.
    if (in.bad()) {
        throw LayoutError("resource " + inQuotes(name) + ": cannot read " +
                          inQuotes(file.string()));
    }
    return text.str();
}

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    // symlink_status would miss a link to a real file; status follows it. An error here (a
    // directory on the way that cannot be searched, say) counts as "not there".
    return std::filesystem::exists(std::filesystem::status(file, error));
}

std::string describePlaces(const std::vector<ResourcePath::Place>& places) {
    std::string description;
    for (const ResourcePath::Place& place : places) {
        std::string one;
        if (const auto* directory = std::get_if<std::filesystem::path>(&place)) {
            if (directory->empty()) {
                continue;
            }
            one = "directory " + inQuotes(directory->string());
        } else if (std::get<const Bundle*>(place) != nullptr) {
            one = "the built-in resources";
        } else {
            continue;
        }
        description += description.empty() ? one : ", " + one;
    }
    return description.empty() ? "no place at all" : description;
}

} // namespace

ResourcePath& ResourcePath::addDirectory(const std::filesystem::path& directory) {
    if (!directory.empty()) {
        places_.emplace_back(directory);
    }
    return *this;
}

ResourcePath& ResourcePath::addBundle(const Bundle& bundle) {
    places_.emplace_back(&bundle);
    return *this;
}

Resource ResourcePath::find(std::string_view name) const {
    for (const Place& place : places_) {
        if (const auto* directory = std::get_if<std::filesystem::path>(&place)) {
            if (directory->empty()) {
                continue;
            }
            const std::filesystem::path file = *directory / std::filesystem::path(name);
            if (!fileExists(file)) {
                continue;
            }
            return Resource{readExistingFile(file, name), file.string()};
        }
        const Bundle* bundle = std::get<const Bundle*>(place);
        if (bundle == nullptr) {
            continue;
        }
        if (std::optional<std::string> text = bundle->lookUp(name)) {
            return Resource{std::move(*text), "built-in"};
        }
    }
    throw LayoutError("resource " + inQuotes(name) + " not found in " + describePlaces(places_));
}

} // namespace toolkit
