// The typescript writer: the output stream whose text lands at the end of the typescript pane.
#pragma once

#include "io/BaseWriter.h"
#include "toolkit/TextPane.h"

#include <memory>

namespace palimbo {

// An unbuffered writer over a 100-character buffer: every write operation ends with a flush, so
// a text is in the pane when the write returns. A text longer than the buffer reaches the pane in
// appends of 100 characters and one of the rest. Not thread-safe; the program never writes from
// two threads at once.
class Writer : public io::BaseWriter {
public:
    static constexpr std::size_t capacity = 100;

    explicit Writer(toolkit::TextPane& target);

    // The position change: ignores the position and flushes.
    void seek(Position position) override;
    // Appends the pending characters (also none) to the pane, moves lo and hi on, then fails with
    // io::InterruptedError if the calling thread had a pending interruption request.
    void flush() override;

    toolkit::TextPane& target() const { return target_; }

private:
    toolkit::TextPane& target_;
};

// A new writer for `pane`, with nothing written yet.
std::unique_ptr<Writer> NewWriter(toolkit::TextPane& pane);

} // namespace palimbo
