// Quoting names in the toolkit's error messages.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// `text` between double quotes. Built by appending: GCC 12 wrongly warns about overlapping
// copies in `"\"" + std::string(text)` when optimising.
inline std::string inQuotes(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

} // namespace toolkit
