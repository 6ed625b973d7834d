// The one failure the program handles: an operating-system error while opening or reading a file.
#pragma once

#include <stdexcept>
#include <string>

namespace io {

// Raised when opening or reading a file fails at the operating-system level.
// Carries the errno value and the path it concerns.
class OsError : public std::runtime_error {
public:
    OsError(int errorNumber, std::string path);

    int errorNumber() const { return errorNumber_; }
    const std::string& path() const { return path_; }

private:
    int errorNumber_;
    std::string path_;
};

} // namespace io
