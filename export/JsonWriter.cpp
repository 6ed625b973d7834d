// The page's JSON writer: values in order, with the commas and keys between them.
#include "JsonWriter.h"

#include "PageText.h"

namespace pageexport {

void JsonWriter::string(std::string_view text) {
    separate();
    appendJsonString(out_, text);
}

void JsonWriter::number(std::size_t value) {
    separate();
    out_ += std::to_string(value);
}

void JsonWriter::numbers(std::span<const std::size_t> values) {
    open('[');
    for (const std::size_t value : values) {
        number(value);
    }
    close(']');
}

void JsonWriter::key(std::string_view name) {
    separate();
    appendJsonString(out_, name);
    out_ += ':';
    pendingValue_ = true;
}

void JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
}

void JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
}

void JsonWriter::close(char bracket) {
    out_ += bracket;
    first_ = false;
}

// A value right after its key takes no comma; any other after the first in its object or array
// does.
void JsonWriter::separate() {
    if (pendingValue_) {
        pendingValue_ = false;
        first_ = false;
        return;
    }
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
}

} // namespace pageexport
