// Writing the exported page's data block as JSON, one value after another.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pageexport {

// Builds one JSON text in order: open an object or array, write keys and values, close it. The
// commas come by themselves. Strings are written as appendJsonString writes them, safe inside a
// <script> element. Nothing is checked: a caller that closes what it never opened gets text that
// is no JSON. Each call costs time in proportion to what it appends.
class JsonWriter {
public:
    void string(std::string_view text);
    void number(std::size_t value);
    // Every number of `values`, as one array.
    void numbers(std::span<const std::size_t> values);
    // The name of the next value in an object.
    void key(std::string_view name);
    // Text that is JSON already, as one value.
    void raw(std::string_view json);
    void open(char bracket);
    void close(char bracket);
    std::string take() { return std::move(out_); }
    // Hands what is written so far to `write` and goes on after it, as if it were still here.
    void passOn(const std::function<void(std::string_view)>& write) {
        write(out_);
        out_.clear();
    }

private:
    void separate();

    std::string out_;
    bool first_ = true;
    bool pendingValue_ = false;
};

} // namespace pageexport
