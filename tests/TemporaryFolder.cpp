// Making and removing the tests' temporary folders.
#include "TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace testsupport {

// Makes the folder with mkdtemp, which fills in the X's of the pattern in place, and on
// destruction restores permissions before removing the tree.
TemporaryFolder::TemporaryFolder(std::string_view purpose) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("palimbo-" + std::string(purpose) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // The iterator enters a folder only after this step, so one made unreadable is opened up
        // in time.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

} // namespace testsupport
