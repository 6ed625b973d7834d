// The one failure the program handles: an operating-system error while opening, reading or
// writing a file.
#pragma once

#include <stdexcept>
#include <string>

namespace io {

// Raised when opening, reading or writing a file fails at the operating-system level, or when a
// file is refused before the system is asked (a read-only page, a link to nothing). Carries the
// errno value, the path it concerns and the reason to show: the system's text for the errno
// (strerror) unless a clearer one was given. what() is "PATH: REASON".
class OsError : public std::runtime_error {
public:
    OsError(int errorNumber, std::string path);
    OsError(int errorNumber, std::string path, std::string reason);

    int errorNumber() const { return errorNumber_; }
    const std::string& path() const { return path_; }
    // Why, in words for a message after the path: "No space left on device", "the file is
    // read-only".
    const std::string& reason() const { return reason_; }

private:
    int errorNumber_;
    std::string path_;
    std::string reason_;
};

} // namespace io
