// A file's bytes, mapped or read, and the release of a mapping.
#include "FileBytes.h"

#include <sys/mman.h>
#include <utility>

namespace io {

FileBytes::FileBytes(std::string bytes) : buffer_(std::move(bytes)) {}

FileBytes FileBytes::adoptMapping(const void* mapping, std::size_t size) {
    FileBytes bytes;
    bytes.storage_ = Storage::Mapping;
    bytes.mapping_ = static_cast<const char*>(mapping);
    bytes.mappedSize_ = size;
    return bytes;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : storage_(std::exchange(other.storage_, Storage::Buffer)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)), buffer_(std::move(other.buffer_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        storage_ = std::exchange(other.storage_, Storage::Buffer);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

FileBytes::~FileBytes() {
    unmap();
}

void FileBytes::unmap() {
    if (mapping_ == nullptr) {
        return;
    }
    // Fails only for a range that is not mapped, which this one is.
    ::munmap(const_cast<char*>(mapping_), mappedSize_);
    mapping_ = nullptr;
    mappedSize_ = 0;
}

} // namespace io
