// A source file opened for reading, which remembers the name it was opened with.
#pragma once

#include "FileBytes.h"
#include "OsError.h"
#include "TruncationGuard.h"
#include "Waiting.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <utility>

namespace io {

// An open, read-only file. Move-only; closes the file when destroyed.
class SourceStream {
public:
    // The most bytes read from a stream that has no size of its own: a pipe, a device, a file
    // that reports none (as those in /proc do). A stream that never ends (/dev/zero) or a disk
    // device given by mistake is refused once it has given that much, rather than read until
    // memory runs out. A regular file that reports its size has no such limit.
    static constexpr std::size_t largestStreamSize = std::size_t{128} << 20;
    // How many times readWith() reads a file that shrinks while it is being read.
    static constexpr int readAttempts = 3;

    // Opens `path` for reading. Throws OsError (with errno) when the file cannot be opened, and
    // with NeverWait also (EAGAIN) for a named pipe or a socket, which could only be read by
    // waiting for a writer. Opening a directory succeeds here; reading it fails (see readAll).
    static SourceStream open(const std::string& path, Waiting waiting = Waiting::MayWait);

    SourceStream(SourceStream&& other) noexcept;
    SourceStream& operator=(SourceStream&& other) noexcept;
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;
    ~SourceStream();

    // The whole file. A regular file that reports a size is mapped privately, read-only: its
    // pages are the page cache's, met as they are first read, with no copy (the cost of page
    // tables, some 30 to 50 ms a gigabyte on one thread). Where the file system cannot map it,
    // it is read with pread(2) into one buffer of its size. Either way only the bytes it held when
    // this call looked at its size are taken, so a file that keeps growing cannot keep the read
    // going; and every call takes the whole file again. Anything else (a pipe, a device) is read
    // with read(2) from where the last call stopped to its end, one buffer grown as it goes,
    // retrying on EINTR. Read a mapping only under a TruncationGuard (readWith does both). Throws
    // OsError on a failure: EISDIR for a directory; EAGAIN for a device with nothing to read when
    // opened with NeverWait; EFBIG for a stream of more than largestStreamSize bytes, or a file
    // larger than the address space; ENOMEM when the file does not fit in memory.
    FileBytes readAll();

    // Reads the whole file with readAll() and returns `reader(bytes)`, the bytes a string_view
    // that lives only during the call. When the file changed while `reader` read it (its mapping
    // met a page the file no longer holds, or afterwards the regular file's size, modification
    // or status-change time is not what readAll saw: a cut inside the last page reads as zeros
    // without any fault), the result is thrown away and the file read again, up to readAttempts
    // times in all; then OsError(EIO). `reader` may therefore run more than once and must keep
    // nothing of a run that is thrown away, nor anything pointing into the bytes.
    template <typename Reader>
    std::invoke_result_t<Reader&, std::string_view> readWith(Reader&& reader) {
        for (int attempt = 1;; ++attempt) {
            const FileBytes bytes = readAll();
            const TruncationGuard guard(bytes);
            auto result = reader(bytes.view());
            if (!guard.fileShrank() && !changedSinceRead()) {
                return result;
            }
            if (attempt == readAttempts) {
                throw OsError(EIO, name_);
            }
        }
    }

    // The path exactly as given to open().
    const std::string& name() const { return name_; }

private:
    // What a regular file looked like when readAll took its bytes.
    struct Version {
        off_t size = 0;
        timespec modified{};
        timespec statusChanged{};
    };

    SourceStream(int fileDescriptor, std::string name);

    // Whether the regular file readAll read last is no longer the same size or has been changed
    // since (a failing fstat counts as a change); false for a stream. Costs an fstat.
    bool changedSinceRead() const;

    FileBytes readStream();
    FileBytes readRegularFile(std::size_t size);

    int fileDescriptor_ = -1;
    std::string name_;
    std::optional<Version> readVersion_;
};

} // namespace io
