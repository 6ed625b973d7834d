// The base writer's write operations and the per-thread interruption flag.
#include "BaseWriter.h"

#include <algorithm>
#include <utility>

namespace io {

namespace {
thread_local bool interruptionRequested = false;
} // namespace

InterruptedError::InterruptedError() : std::runtime_error("the writing thread was interrupted") {}

void requestInterruption() {
    interruptionRequested = true;
}

bool testAndClearInterruption() {
    return std::exchange(interruptionRequested, false);
}

BaseWriter::BaseWriter(std::size_t capacity) : buffer_(capacity), hi_(capacity) {}

void BaseWriter::putText(std::string_view text) {
    while (!text.empty()) {
        if (cur_ == hi_) {
            seek(cur_);
        }
        // Copy the run that fits before the buffer is full again; seek is called at the same
        // points as when copying one character at a time.
        const auto room = static_cast<std::size_t>(hi_ - cur_);
        const std::size_t run = std::min(room, text.size());
        std::copy_n(text.data(), run,
                    buffer_.begin() + static_cast<std::ptrdiff_t>(bufferStart_ + (cur_ - lo_)));
        cur_ += run;
        text.remove_prefix(run);
    }
    if (!buffered_) {
        flush();
    }
}

void BaseWriter::putCharacter(char character) {
    putText(std::string_view(&character, 1));
}

std::string_view BaseWriter::pending() const {
    return {buffer_.data() + bufferStart_, static_cast<std::size_t>(cur_ - lo_)};
}

void BaseWriter::markFlushed() {
    lo_ = cur_;
    hi_ = lo_ + buffer_.size();
}

} // namespace io
