// The operating-system error type.
#include "OsError.h"

#include <cstring>
#include <utility>

namespace io {

OsError::OsError(int errorNumber, std::string path)
    : std::runtime_error(path + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber),
      path_(std::move(path)) {}

} // namespace io
