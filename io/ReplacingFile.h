// Writing a whole file so that readers see either the old file or the new one, never a half.
#pragma once

#include <string>
#include <string_view>

namespace io {

// Writes `contents` to `path` through a temporary file in the same directory, flushed to disk
// and then renamed over `path`: a failure at any point (a full disk, a directory that refuses
// new files) leaves `path` as it was and no temporary file behind. The new file gets the mode a
// newly created file gets (0666 less the umask); a symbolic link at `path` is replaced, not
// followed. Costs one write of `contents` and an fsync. Throws OsError with the errno of the
// step that failed and `path`.
void replaceFile(const std::string& path, std::string_view contents);

} // namespace io
