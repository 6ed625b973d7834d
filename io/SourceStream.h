// A source file opened for reading, which remembers the name it was opened with.
#pragma once

#include <cstddef>
#include <string>

namespace io {

// Whether opening and reading a file may wait for data that is not there yet: a named pipe
// without a writer, a terminal.
enum class Waiting {
    // Waits, as any command-line tool would: a pipe is read once its writer has written it.
    MayWait,
    // Never waits: a named pipe or a socket is refused at once, and a device with nothing to read
    // just now fails the read. For a program that must not freeze, such as one reading its files
    // again while its windows are shown.
    NeverWait,
};

// An open, read-only file. Move-only; closes the file when destroyed.
class SourceStream {
public:
    // The most bytes readAll() takes. No source file is that big; an endless device (/dev/zero)
    // or a disk image given by mistake is refused rather than read until memory runs out.
    static constexpr std::size_t largestSize = std::size_t{128} << 20;

    // Opens `path` for reading. Throws OsError (with errno) when the file cannot be opened, and
    // with NeverWait also (EAGAIN) for a named pipe or a socket, which could only be read by
    // waiting for a writer. Opening a directory succeeds here; reading it fails (see readAll).
    static SourceStream open(const std::string& path, Waiting waiting = Waiting::MayWait);

    SourceStream(SourceStream&& other) noexcept;
    SourceStream& operator=(SourceStream&& other) noexcept;
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;
    ~SourceStream();

    // Reads everything from the current position to the end of the file, retrying on EINTR.
    // A regular file costs one buffer of its size, filled in place; a pipe grows its buffer as it
    // goes. One read(2) per 1 MiB. Throws OsError on a read failure (EISDIR for a directory;
    // EAGAIN for a device with nothing to read when opened with NeverWait) and EFBIG
    // when the file holds more than largestSize bytes, before reading a regular file that does.
    std::string readAll();

    // The path exactly as given to open().
    const std::string& name() const { return name_; }

private:
    SourceStream(int fileDescriptor, std::string name);

    int fileDescriptor_ = -1;
    std::string name_;
};

} // namespace io
