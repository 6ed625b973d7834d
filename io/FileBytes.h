// The whole contents of a file, read-only: a private mapping of it, or the bytes read into memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

// Where a FileBytes keeps its bytes.
enum class Storage {
    // A private, read-only mapping of a regular file. Its pages are the page cache's: another
    // program writing the file changes them, and shrinking the file makes reading past its new
    // end raise SIGBUS. Read it under a TruncationGuard, and keep nothing that points into it.
    Mapping,
    // Bytes read into memory (a pipe, a device, a file that cannot be mapped); nothing changes
    // them.
    Buffer,
};

// Move-only; a mapping is dropped when the object goes.
class FileBytes {
public:
    FileBytes() = default;
    // Bytes read into memory.
    explicit FileBytes(std::string bytes);
    // Takes over a mapping made by mmap of `size` bytes (at least 1) at `mapping`.
    static FileBytes adoptMapping(const void* mapping, std::size_t size);

    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // The bytes; valid while this object lives and is not moved from. No byte past the end may
    // be read (the end of a mapping can be the end of a page).
    std::string_view view() const {
        return storage_ == Storage::Mapping ? std::string_view(mapping_, mappedSize_)
                                            : std::string_view(buffer_);
    }
    Storage storage() const { return storage_; }

private:
    void unmap();

    Storage storage_ = Storage::Buffer;
    const char* mapping_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::string buffer_;
};

} // namespace io
