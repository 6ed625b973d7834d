// Replacing a file whole: a temporary file beside it, written, flushed and renamed into place.
#include "ReplacingFile.h"

#include "OsError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace io {

namespace {

// The temporary file is hidden and named after its target, so a crash leaves an obvious stray
// rather than a file that looks like the result.
std::string temporaryPatternFor(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
}

mode_t currentUmask() {
    // The umask can only be read by setting it; the old value goes straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A temporary file, removed when this goes unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
        fileDescriptor_ = ::mkostemp(path_.data(), O_CLOEXEC);
        created_ = fileDescriptor_ >= 0;
    }
    ~TemporaryFile() {
        if (fileDescriptor_ >= 0) {
            ::close(fileDescriptor_);
        }
        if (created_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return fileDescriptor_ >= 0; }
    int fileDescriptor() const { return fileDescriptor_; }
    // Closes the file; false (errno set) when close reports a delayed write error.
    bool close() { return ::close(std::exchange(fileDescriptor_, -1)) == 0; }
    // Renames the closed file to `target`; false (errno set) when that fails.
    bool renameTo(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        created_ = false;
        return true;
    }

private:
    std::string path_;
    int fileDescriptor_ = -1;
    bool created_ = false;
};

bool writeAll(int fileDescriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fileDescriptor, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void replaceFile(const std::string& path, std::string_view contents) {
    TemporaryFile temporary(temporaryPatternFor(path));
    // mkstemp makes the file 0600; the result should be as readable as any new file.
    const bool written =
        temporary.isOpen() && ::fchmod(temporary.fileDescriptor(), 0666 & ~currentUmask()) == 0 &&
        writeAll(temporary.fileDescriptor(), contents) &&
        ::fsync(temporary.fileDescriptor()) == 0 && temporary.close() && temporary.renameTo(path);
    if (!written) {
        throw OsError(errno, path);
    }
}

} // namespace io
