// A general buffered output stream of 8-bit characters, and the per-thread interruption flag.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace io {

// The failure of a write operation whose thread had a pending interruption request.
class InterruptedError : public std::runtime_error {
public:
    InterruptedError();
};

// Asks the calling thread to stop: sets its pending-interruption flag. Nothing in the program
// calls this; it exists so that the writer's interruption test has something to test.
void requestInterruption();

// Reads and clears the calling thread's pending-interruption flag.
bool testAndClearInterruption();

// Writes characters into a fixed buffer and hands them on through two virtual operations, the
// position change (seek) and the flush, that a subclass supplies. Stream positions count every
// character written over the writer's life, from 0; they are 64-bit so they cannot wrap.
//
// Not thread-safe: callers make sure no two write operations run at the same time.
class BaseWriter {
public:
    using Position = std::uint64_t;

    explicit BaseWriter(std::size_t capacity);
    virtual ~BaseWriter() = default;
    BaseWriter(const BaseWriter&) = delete;
    BaseWriter& operator=(const BaseWriter&) = delete;

    // Writes `text` at position cur. Whenever the buffer is full, calls seek(cur) first; when
    // every character is stored and the writer is unbuffered, calls flush(). Propagates
    // InterruptedError from either, leaving the rest of the text unwritten.
    void putText(std::string_view text);

    // Writes one character, following the same rules as putText.
    void putCharacter(char character);

    // The position change and the flush. Subclasses override both.
    virtual void seek(Position position) = 0;
    virtual void flush() = 0;

    // The base writer's fields, readable for subclasses and tests.
    const std::vector<char>& buffer() const { return buffer_; }
    std::size_t bufferStart() const { return bufferStart_; }
    Position lo() const { return lo_; }
    Position hi() const { return hi_; }
    Position cur() const { return cur_; }
    bool closed() const { return closed_; }
    bool seekable() const { return seekable_; }
    bool buffered() const { return buffered_; }

protected:
    // Characters written since the last flush: buffer()[0 .. cur - lo).
    std::string_view pending() const;
    // Marks everything pending as handed on: lo := cur, hi := lo + capacity.
    void markFlushed();

private:
    std::vector<char> buffer_;
    std::size_t bufferStart_ = 0;
    Position lo_ = 0;
    Position hi_;
    Position cur_ = 0;
    bool closed_ = false;
    bool seekable_ = false;
    bool buffered_ = false;
};

} // namespace io
