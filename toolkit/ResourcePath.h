// Where named resources such as the controller layout are looked up, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace toolkit {

// A table of resources built into a program. A program derives from it and implements lookUp.
class Bundle {
public:
    virtual ~Bundle() = default;
    // The text of the resource `name`, or nothing when the bundle lacks it.
    virtual std::optional<std::string> lookUp(std::string_view name) const = 0;
};

// Raised when a resource cannot be found or read, when a layout cannot be built from it, or when
// a control that a caller asks for is missing, of the wrong kind or not the only one of its
// name. The message names the resource (and the file it came from, when it came from a
// directory) and the control.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One resource found: its text, where it was found (a file path, or "built-in"), and the
// directory that held it (empty for a bundle), against which the names in it are resolved.
struct Resource {
    std::string text;
    std::string origin;
    std::filesystem::path directory;
};

// Ordered places: directories (a resource is the file of that name in it) and bundles (not
// owned; they must outlive the path). A named resource comes from the first place holding it.
class ResourcePath {
public:
    using Place = std::variant<std::filesystem::path, const Bundle*>;

    ResourcePath() = default;
    explicit ResourcePath(std::vector<Place> places) : places_(std::move(places)) {}

    // Adds a directory; an empty path (an unset variable) is skipped.
    ResourcePath& addDirectory(const std::filesystem::path& directory);
    ResourcePath& addBundle(const Bundle& bundle);

    // Finds `name`. A directory holds it when a file of that name exists there (a file that
    // exists but cannot be read, or is no regular file, such as a directory, a named pipe or a
    // device, is an error, not a miss). Throws LayoutError when no place holds it, the file
    // cannot be read, or it is larger than `largestSize` bytes (found without reading more).
    Resource find(std::string_view name,
                  std::uintmax_t largestSize = std::numeric_limits<std::uintmax_t>::max()) const;

    const std::vector<Place>& places() const { return places_; }

private:
    std::vector<Place> places_;
};

} // namespace toolkit
