// Writing a page to its path: a regular file replaced through a temporary file renamed into place
// (or written in place when other names share it), anything else written to as it stands.
#include "ReplacingFile.h"

#include "OsError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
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

// An open file, closed when this goes unless close() closed it first.
class Descriptor {
public:
    explicit Descriptor(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}
    ~Descriptor() {
        if (fileDescriptor_ >= 0) {
            ::close(fileDescriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool isOpen() const { return fileDescriptor_ >= 0; }
    int get() const { return fileDescriptor_; }
    // Closes the file; false (errno set) when close reports a delayed write error.
    bool close() { return ::close(std::exchange(fileDescriptor_, -1)) == 0; }

private:
    int fileDescriptor_;
};

// A temporary file, removed when this goes unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern)
        : path_(std::move(pattern)), file_(::mkostemp(path_.data(), O_CLOEXEC)),
          created_(file_.isOpen()) {}
    ~TemporaryFile() {
        if (created_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    Descriptor& file() { return file_; }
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
    Descriptor file_;
    bool created_;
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

bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isNamedPipe(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool hasNoWritePermissionBits(const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool isSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The path of the folder entry that holds `file` (stat of `path`), every symbolic link on the
// way followed: where a new file must be renamed to replace it. Nothing when no such entry can be
// named: a link of /proc to a file deleted meanwhile, say.
std::optional<std::string> entryOf(const std::string& path, const struct stat& file) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(resolved, &status) != 0 || !isSameFile(status, file)) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// The new file is the old one's, as far as this process may make it so: root may give it any
// owner, a user only a group of theirs. What cannot be kept is not an error.
void keepOwnerAndGroup(int fileDescriptor, const struct stat& old) {
    if (::fchown(fileDescriptor, old.st_uid, old.st_gid) != 0) {
        static_cast<void>(::fchown(fileDescriptor, static_cast<uid_t>(-1), old.st_gid));
    }
}

// Gathers the pieces written to it and writes them to a file a few megabytes at a time, so a
// page of any size takes a few writes a megabyte and little memory.
class GatheredWrites {
public:
    GatheredWrites(int fileDescriptor, const std::string& path)
        : fileDescriptor_(fileDescriptor), path_(path) {
        gathered_.reserve(writeBytes);
    }

    void write(std::string_view piece) {
        if (gathered_.size() + piece.size() > writeBytes) {
            flush();
        }
        if (piece.size() >= writeBytes) {
            writeOrThrow(piece);
            return;
        }
        gathered_.append(piece);
    }

    void flush() {
        writeOrThrow(gathered_);
        gathered_.clear();
    }

private:
    static constexpr std::size_t writeBytes = std::size_t{4} << 20;

    void writeOrThrow(std::string_view text) const {
        if (!writeAll(fileDescriptor_, text)) {
            throw OsError(errno, path_);
        }
    }

    int fileDescriptor_;
    const std::string& path_;
    std::string gathered_;
};

// Writes what `produce` makes to a temporary file beside `entry`, as it comes, and renames it over
// `entry`. `old` is the file it replaces, whose mode, owner and group the new one keeps; none for
// a new file.
void replaceThroughRename(const std::string& entry, const std::string& path,
                          const std::function<void(const PieceWriter&)>& produce,
                          const std::optional<struct stat>& old) {
    TemporaryFile temporary(temporaryPatternFor(entry));
    Descriptor& file = temporary.file();
    if (!file.isOpen()) {
        throw OsError(errno, path);
    }
    if (old) {
        keepOwnerAndGroup(file.get(), *old);
    }
    // mkstemp makes the file 0600. The mode goes on after the owner, as a change of owner clears
    // the set-user-id and set-group-id bits.
    const mode_t mode = old ? old->st_mode & 07777 : 0666 & ~currentUmask();
    if (::fchmod(file.get(), mode) != 0) {
        throw OsError(errno, path);
    }
    GatheredWrites writes(file.get(), path);
    produce([&writes](std::string_view piece) { writes.write(piece); });
    writes.flush();
    const bool written = ::fsync(file.get()) == 0 && file.close() && temporary.renameTo(entry);
    if (!written) {
        throw OsError(errno, path);
    }
}

// All that `produce` makes, in one text.
std::string gathered(const std::function<void(const PieceWriter&)>& produce) {
    std::string contents;
    produce([&contents](std::string_view piece) { contents.append(piece); });
    return contents;
}

// Overwrites the file itself, for a file that other names share: they all show the new contents.
// The contents are complete before the first byte is written, and the room they take is asked
// for first, so a full disk fails before any of the old contents is lost.
void writeInPlace(const std::string& path, std::string_view contents) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen()) {
        throw OsError(errno, path);
    }
    const auto size = static_cast<off_t>(contents.size());
    const bool roomMade = size == 0 || ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) == 0 ||
                          errno == EOPNOTSUPP || errno == ENOSYS;
    const bool written = roomMade && writeAll(file.get(), contents) &&
                         ::ftruncate(file.get(), size) == 0 && ::fsync(file.get()) == 0 &&
                         file.close();
    if (!written) {
        throw OsError(errno, path);
    }
}

// Makes writes to the file wait for room again; false (errno set) when that fails.
bool waitsWhenFull(int fileDescriptor) {
    const int flags = ::fcntl(fileDescriptor, F_GETFL);
    return flags >= 0 && ::fcntl(fileDescriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// What `cat > path` does with a device, a pipe or a socket: open it for writing and write.
void writeToIt(const std::string& path, std::string_view contents, Waiting waiting) {
    // Without O_NONBLOCK, opening a named pipe waits until some reader opens it.
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | (waiting == Waiting::NeverWait ? O_NONBLOCK : 0);
    int opened;
    do {
        opened = ::open(path.c_str(), flags);
    } while (opened < 0 && errno == EINTR);
    Descriptor file(opened);
    if (!file.isOpen()) {
        if (errno == ENXIO && waiting == Waiting::NeverWait && isNamedPipe(path)) {
            throw OsError(ENXIO, path, "no program is reading the named pipe");
        }
        throw OsError(errno, path);
    }
    // Once a reader is there, it gets the whole page, as from any writer.
    if (waiting == Waiting::NeverWait && !waitsWhenFull(file.get())) {
        throw OsError(errno, path);
    }
    if (!writeAll(file.get(), contents) || !file.close()) {
        throw OsError(errno, path);
    }
}

} // namespace

bool isRegularFileTarget(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(target.st_mode);
}

void replaceFile(const std::string& path, std::string_view contents, Waiting waiting) {
    replaceFileWith(
        path, [contents](const PieceWriter& write) { write(contents); }, waiting);
}

void replaceFileWith(const std::string& path,
                     const std::function<void(const PieceWriter&)>& produce, Waiting waiting) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        const int error = errno;
        if (error == ENOENT && isSymbolicLink(path)) {
            throw OsError(ENOENT, path, "it is a symbolic link to a missing file");
        }
        if (error != ENOENT) {
            throw OsError(error, path);
        }
        replaceThroughRename(path, path, produce, std::nullopt);
        return;
    }
    if (S_ISDIR(target.st_mode)) {
        throw OsError(EISDIR, path);
    }
    // A page written over a disk would destroy what the disk holds; nobody means that.
    if (S_ISBLK(target.st_mode)) {
        throw OsError(EINVAL, path, "it is a disk device");
    }
    if (!S_ISREG(target.st_mode)) {
        writeToIt(path, gathered(produce), waiting);
        return;
    }
    // Root may write any file; a file its owner made read-only is still not one to replace.
    if (hasNoWritePermissionBits(target)) {
        throw OsError(EACCES, path, "the file is read-only");
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        throw OsError(errno, path);
    }
    const std::optional<std::string> entry = entryOf(path, target);
    if (target.st_nlink > 1 || !entry) {
        writeInPlace(path, gathered(produce));
        return;
    }
    replaceThroughRename(*entry, path, produce, target);
}

} // namespace io
