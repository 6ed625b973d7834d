// The process's soft limit of open files, raised to its hard limit for as long as a share runs.
#pragma once

#include <sys/resource.h>

#include <optional>

namespace liveshare {

// Raises the soft RLIMIT_NOFILE to the hard one when made, and puts the old soft limit back when
// destroyed: each viewer holds a descriptor, and the usual soft limit of 1,024 would otherwise
// cap a share below its viewer cap. A limit that cannot be raised is left as it is (the share
// then takes fewer connections; a failed accept pauses accepting, see RequestGate).
class OpenFilesLimit {
public:
    OpenFilesLimit();
    ~OpenFilesLimit();
    OpenFilesLimit(const OpenFilesLimit&) = delete;
    OpenFilesLimit& operator=(const OpenFilesLimit&) = delete;

private:
    std::optional<rlimit> before_; // set when the limit was raised
};

} // namespace liveshare
