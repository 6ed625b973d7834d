// Writing a page to whatever a path names: a file replaced whole, a device or a pipe written to.
#pragma once

#include "Waiting.h"

#include <functional>
#include <string>
#include <string_view>

namespace io {

// Writes `contents` to `path` as a user who names an output file expects:
//  - nothing there: a new file, with the mode a new file gets (0666 less the umask);
//  - a regular file (a symbolic link is followed to it, and stays a link): a temporary file in
//    the same folder is written, flushed to disk and renamed over it, so until the new contents
//    are complete the old ones stay whole, and a failure at any point (a full disk) leaves the
//    file as it was and no temporary file behind. The new file keeps the old one's mode, and its
//    owner and group as far as the process may set them. A file with several hard links is
//    written in place instead (room for it made first where the file system can), so every name
//    shows the new contents;
//  - a character device, a named pipe, a socket, /dev/stdout leading to a pipe or a terminal:
//    opened and written to as it is, as `cat > path` would (/dev/full fails with ENOSPC, a socket
//    with ENXIO). A named pipe is written once a reader has it open: with MayWait the call waits
//    for one, with NeverWait it fails at once (ENXIO) when there is none.
// Refused without a change: a folder (EISDIR); a regular file with no write permission bits, even
// for root, which could write it (EACCES, "the file is read-only"); a file the process may not
// write; a symbolic link to nothing (ENOENT); a disk (block) device. Costs one write of
// `contents`, and an fsync for a regular file. Throws OsError with `path`, the errno of the step
// that failed and the reason to show.
void replaceFile(const std::string& path, std::string_view contents, Waiting waiting);

// What hands contents on, a piece at a time, in order.
using PieceWriter = std::function<void(std::string_view piece)>;

// As replaceFile, the contents made by `produce` as it goes, a piece at a time through the writer
// it is given (called once). What replaceFile refuses is refused before `produce` is called. To a
// regular file replaced through a temporary file the pieces are written as they come, a few
// megabytes at a time, so the contents are never whole in memory; elsewhere (a file other names
// share, a device, a pipe) they are gathered first and written as replaceFile writes them. When
// `produce` throws or a write fails, nothing is replaced and no temporary file is left; the
// exception goes on (an OsError for a write that failed).
void replaceFileWith(const std::string& path,
                     const std::function<void(const PieceWriter&)>& produce, Waiting waiting);

// Whether replaceFile writes to `path` as to a regular file (nothing there yet, a regular file or
// a link to one): a write that ends once the disk has taken it. False for what it writes to as it
// stands (a device, a named pipe, a socket), which may wait for a reader for ever. Costs a stat.
bool isRegularFileTarget(const std::string& path);

} // namespace io
