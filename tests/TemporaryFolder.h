// A folder of a test's own in the temporary directory, removed with all it holds when it goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

// Makes a new, empty folder in the temporary directory, named "palimbo-PURPOSE-" and a unique
// part (mkdtemp), so tests running at once never share one. Destroyed, it removes the folder and
// everything in it, first giving its owner back the permissions a test took away, and never
// throws. The constructor throws std::system_error when the folder cannot be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view purpose = "test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
