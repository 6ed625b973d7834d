// Opening and reading source files with plain POSIX calls, so every failure carries its errno.
#include "SourceStream.h"

#include "OsError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace io {

namespace {

// Pipes and sockets hold nothing until a writer comes; reading one without waiting gives an
// empty file or a part of one.
bool needsAWriter(int fileDescriptor) {
    struct stat status {};
    if (::fstat(fileDescriptor, &status) != 0) {
        return false;
    }
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

} // namespace

SourceStream SourceStream::open(const std::string& path, Waiting waiting) {
    // Without O_NONBLOCK, opening a named pipe blocks until some writer opens it.
    const int flags = O_RDONLY | O_CLOEXEC | (waiting == Waiting::NeverWait ? O_NONBLOCK : 0);
    int fileDescriptor;
    do {
        fileDescriptor = ::open(path.c_str(), flags);
    } while (fileDescriptor < 0 && errno == EINTR);
    if (fileDescriptor < 0) {
        throw OsError(errno, path);
    }
    SourceStream stream(fileDescriptor, path);
    if (waiting == Waiting::NeverWait && needsAWriter(fileDescriptor)) {
        throw OsError(EAGAIN, path);
    }
    return stream;
}

SourceStream::SourceStream(int fileDescriptor, std::string name)
    : fileDescriptor_(fileDescriptor), name_(std::move(name)) {}

SourceStream::SourceStream(SourceStream&& other) noexcept
    : fileDescriptor_(std::exchange(other.fileDescriptor_, -1)), name_(std::move(other.name_)) {}

SourceStream& SourceStream::operator=(SourceStream&& other) noexcept {
    if (this != &other) {
        if (fileDescriptor_ >= 0) {
            ::close(fileDescriptor_);
        }
        fileDescriptor_ = std::exchange(other.fileDescriptor_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

SourceStream::~SourceStream() {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
    }
}

std::string SourceStream::readAll() {
    if (fileDescriptor_ < 0) {
        throw OsError(EBADF, name_);
    }
    std::string bytes;
    // A regular file's size lets us read it in one allocation; pipes and devices report 0.
    struct stat status {};
    if (::fstat(fileDescriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        if (static_cast<std::uintmax_t>(status.st_size) > largestSize) {
            throw OsError(EFBIG, name_);
        }
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    }
    constexpr std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        const std::size_t used = bytes.size();
        // A file that grows while it is read, or a device without end, stops here.
        if (used > largestSize) {
            throw OsError(EFBIG, name_);
        }
        // Reads go into the room reserved for a regular file (all of it, and the byte where its
        // end shows) before the buffer grows: growing past it, which copies the whole buffer, or
        // zero-filling a whole chunk for a small file cost more than the reading itself.
        const std::size_t spare = bytes.capacity() - used;
        const std::size_t room = spare > 0 ? std::min(spare, chunk) : chunk;
        bytes.resize(used + room);
        const ssize_t count = ::read(fileDescriptor_, bytes.data() + used, room);
        if (count < 0) {
            bytes.resize(used);
            if (errno == EINTR) {
                continue;
            }
            throw OsError(errno, name_);
        }
        bytes.resize(used + static_cast<std::size_t>(count));
        if (count == 0) {
            break;
        }
    }
    // Only a buffer grown a chunk at a time (a pipe's) can hold much more than its bytes.
    if (bytes.capacity() - bytes.size() > chunk) {
        bytes.shrink_to_fit();
    }
    return bytes;
}

} // namespace io
