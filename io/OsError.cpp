// The operating-system error type.
#include "OsError.h"

#include <cstring>
#include <utility>

namespace io {

// Copies strerror's text at once, since a later call may overwrite it.
OsError::OsError(int errorNumber, std::string path)
    : OsError(errorNumber, std::move(path), std::strerror(errorNumber)) {}

// The base is initialized first, so what() is built before path and reason are moved from.
OsError::OsError(int errorNumber, std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), errorNumber_(errorNumber), path_(std::move(path)),
      reason_(std::move(reason)) {}

} // namespace io
