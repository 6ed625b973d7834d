// Raising and restoring RLIMIT_NOFILE.
#include "OpenFilesLimit.h"

namespace liveshare {

OpenFilesLimit::OpenFilesLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return;
    }
    const rlimit raised{limit.rlim_max, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
        before_ = limit;
    }
}

OpenFilesLimit::~OpenFilesLimit() {
    if (before_) {
        // Lowering it again closes nothing: descriptors above the old limit stay open.
        setrlimit(RLIMIT_NOFILE, &*before_);
    }
}

} // namespace liveshare
