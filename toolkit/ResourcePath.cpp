// Looking up a named resource in directories and built-in bundles, in order.
#include "ResourcePath.h"

#include "Quoting.h"

#include <array>
#include <fstream>
#include <system_error>

namespace toolkit {

namespace {

// "1 MiB" for a whole number of mebibytes, else the bytes.
std::string describeSize(std::uintmax_t bytes) {
    constexpr std::uintmax_t mebibyte = std::uintmax_t{1} << 20;
    if (bytes % mebibyte == 0) {
        return std::to_string(bytes / mebibyte) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

// Reads a whole file that is known to exist, but no more than `largestSize` bytes and one. A
// file that exists but cannot be read is an error of its own: silently passing over it to the
// next place would hide a broken replacement.
std::string readExistingFile(const std::filesystem::path& file, std::string_view name,
                             std::uintmax_t largestSize) {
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
    const auto tooLarge = [&] {
        return LayoutError("resource " + inQuotes(name) + ": " + inQuotes(file.string()) +
                           " is larger than " + describeSize(largestSize));
    };
    std::error_code sizeError;
    if (const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
        !sizeError && size > largestSize) {
        throw tooLarge();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw LayoutError("resource " + inQuotes(name) + ": cannot open " +
                          inQuotes(file.string()) + " for reading");
    }
    // Read in pieces and counted, for a file may be longer than its size said (one that grows,
    // or one of the kernel's, whose size is 0).
    std::string text;
    std::array<char, 65536> piece{};
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > largestSize) {
            throw tooLarge();
        }
    }
    // The last read sets failbit at the end of the file; only badbit says that reading failed.
    if (in.bad()) {
        throw LayoutError("resource " + inQuotes(name) + ": cannot read " +
                          inQuotes(file.string()));
    }
    return text;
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

Resource ResourcePath::find(std::string_view name, std::uintmax_t largestSize) const {
    for (const Place& place : places_) {
        if (const auto* directory = std::get_if<std::filesystem::path>(&place)) {
            if (directory->empty()) {
                continue;
            }
            const std::filesystem::path file = *directory / std::filesystem::path(name);
            if (!fileExists(file)) {
                continue;
            }
            return Resource{readExistingFile(file, name, largestSize), file.string(), *directory};
        }
        const Bundle* bundle = std::get<const Bundle*>(place);
        if (bundle == nullptr) {
            continue;
        }
        if (std::optional<std::string> text = bundle->lookUp(name)) {
            if (text->size() > largestSize) {
                throw LayoutError("resource " + inQuotes(name) + ": the built-in text is " +
                                  "larger than " + describeSize(largestSize));
            }
            return Resource{std::move(*text), "built-in", {}};
        }
    }
    throw LayoutError("resource " + inQuotes(name) + " not found in " + describePlaces(places_));
}

} // namespace toolkit
