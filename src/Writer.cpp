// The typescript writer's position change and flush.
#include "Writer.h"

#include <string>

namespace palimbo {

Writer::Writer(toolkit::TextPane& target) : io::BaseWriter(capacity), target_(target) {}

void Writer::seek(Position /*position*/) {
    // The writer cannot be moved elsewhere; a seek only happens when the buffer is full, and all
    // it needs to do then is empty the buffer into the pane.
    flush();
}

void Writer::flush() {
    target_.appendText(pending());
    markFlushed();
    // The text is in the pane and the positions moved on before the interruption can fail the
    // write, so nothing is lost and nothing is appended twice.
    if (io::testAndClearInterruption()) {
        throw io::InterruptedError();
    }
}

std::unique_ptr<Writer> NewWriter(toolkit::TextPane& pane) {
    return std::make_unique<Writer>(pane);
}

} // namespace palimbo
