// A source file opened for reading, which remembers the name it was opened with.
#pragma once

#include <string>

namespace io {

// An open, read-only file. Move-only; closes the file when destroyed.
class SourceStream {
public:
    // Opens `path` for reading. Throws OsError (with errno) when the file cannot be opened.
    // Opening a directory succeeds here; reading it fails (see readAll).
    static SourceStream open(const std::string& path);

    SourceStream(SourceStream&& other) noexcept;
    SourceStream& operator=(SourceStream&& other) noexcept;
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;
    ~SourceStream();

    // Reads everything from the current position to the end of the file, retrying on EINTR.
    // Costs one read(2) per 1 MiB, more for pipes. Throws OsError on a read failure (EISDIR for a
    // directory).
    std::string readAll();

    // The path exactly as given to open().
    const std::string& name() const { return name_; }

private:
    SourceStream(int fileDescriptor, std::string name);

    int fileDescriptor_ = -1;
    std::string name_;
};

} // namespace io
