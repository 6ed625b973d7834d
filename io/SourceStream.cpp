// Opening, mapping and reading source files with POSIX calls, so every failure carries its errno.
#include "SourceStream.h"

#include "OsError.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/mman.h>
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

bool isSameTime(const timespec& one, const timespec& other) {
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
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
    : fileDescriptor_(std::exchange(other.fileDescriptor_, -1)), name_(std::move(other.name_)),
      readVersion_(std::exchange(other.readVersion_, std::nullopt)) {}

SourceStream& SourceStream::operator=(SourceStream&& other) noexcept {
    if (this != &other) {
        if (fileDescriptor_ >= 0) {
            ::close(fileDescriptor_);
        }
        fileDescriptor_ = std::exchange(other.fileDescriptor_, -1);
        name_ = std::move(other.name_);
        readVersion_ = std::exchange(other.readVersion_, std::nullopt);
    }
    return *this;
}

SourceStream::~SourceStream() {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
    }
}

FileBytes SourceStream::readAll() {
    if (fileDescriptor_ < 0) {
        throw OsError(EBADF, name_);
    }
    struct stat status {};
    if (::fstat(fileDescriptor_, &status) != 0) {
        throw OsError(errno, name_);
    }
    readVersion_.reset();
    // Pipes and devices report no size, nor do the files of /proc, which are read like a pipe.
    if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
        return readStream();
    }
    readVersion_ = Version{status.st_size, status.st_mtim, status.st_ctim};
    if (static_cast<std::uintmax_t>(status.st_size) >
        static_cast<std::uintmax_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        throw OsError(EFBIG, name_);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Not populated up front: the pages come in as they are first read, and a large file is
    // read on several threads, which then take their faults side by side.
    const void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileDescriptor_, 0);
    if (mapping != MAP_FAILED) {
        return FileBytes::adoptMapping(mapping, size);
    }
    if (errno == ENOMEM) {
        throw OsError(ENOMEM, name_);
    }
    // A file system that cannot map this file (ENODEV and the like): read it instead.
    return readRegularFile(size);
}

bool SourceStream::changedSinceRead() const {
    if (!readVersion_) {
        return false;
    }
    struct stat status {};
    if (::fstat(fileDescriptor_, &status) != 0) {
        return true;
    }
    return status.st_size != readVersion_->size ||
           !isSameTime(status.st_mtim, readVersion_->modified) ||
           !isSameTime(status.st_ctim, readVersion_->statusChanged);
}

FileBytes SourceStream::readRegularFile(std::size_t size) {
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        throw OsError(ENOMEM, name_);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count =
            ::pread(fileDescriptor_, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw OsError(errno, name_);
        }
        if (count == 0) {
            break; // the file shrank since its size was taken
        }
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return FileBytes(std::move(bytes));
}

FileBytes SourceStream::readStream() {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::string bytes;
    try {
        for (;;) {
            const std::size_t used = bytes.size();
            // A device without end stops here.
            if (used > largestStreamSize) {
                throw OsError(EFBIG, name_);
            }
            bytes.resize(used + chunk);
            const ssize_t count = ::read(fileDescriptor_, bytes.data() + used, chunk);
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
    } catch (const std::bad_alloc&) {
        throw OsError(ENOMEM, name_);
    }
    // A buffer grown a chunk at a time can hold much more than its bytes.
    if (bytes.capacity() - bytes.size() > chunk) {
        bytes.shrink_to_fit();
    }
    return FileBytes(std::move(bytes));
}

} // namespace io
