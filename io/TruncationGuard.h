// Reading a file's mapping without dying when the file shrinks meanwhile.
#pragma once

#include "FileBytes.h"

#include <cstddef>
#include <signal.h>

namespace io {

// While a guard lives, a read of its mapping, on any thread, that finds the file shorter than
// the mapping (an editor saving the file in place, a shell's ">" truncating it) reads zeros
// instead of raising SIGBUS, which would end the program, and the guard notes it: whatever was
// made of the bytes is then worth nothing, and the file is to be read again.
//
// The first guard of a mapping installs a SIGBUS handler for the life of the process. It takes
// only bus errors on guarded pages, replacing the lost pages from the faulting one to the end of
// the mapping with zero pages in one call; any other SIGBUS goes on to the handler that was there
// before, or to the default action, so a real fault still ends the program as it would have.
// At most maxGuards guard at once (the handler looks through a fixed table, as it may not take a
// lock); one more waits until one ends. A guard of bytes in a buffer does nothing.
class TruncationGuard {
public:
    static constexpr std::size_t maxGuards = 64;

    // Guards `bytes`, which must outlive the guard.
    explicit TruncationGuard(const FileBytes& bytes);
    ~TruncationGuard();
    TruncationGuard(const TruncationGuard&) = delete;
    TruncationGuard& operator=(const TruncationGuard&) = delete;

    // Whether a read found a page the file no longer holds. From that page on, the mapping reads
    // as zeros.
    bool fileShrank() const;

private:
    static void onBusError(int signal, siginfo_t* information, void* context);

    static constexpr std::size_t noSlot = maxGuards;
    std::size_t slot_ = noSlot;
};

} // namespace io
