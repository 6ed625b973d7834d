// The SIGBUS handler that turns the lost pages of a shrunk file into zeros for a guarded read.
#include "TruncationGuard.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace io {

namespace {

// One guarded mapping. The handler may run on any thread at any moment, so it reads the table
// through atomics only: a slot is claimed, its range written, and only then marked in use.
struct Slot {
    enum State : int { Free, Claimed, InUse };
    std::atomic<int> state{Free};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<int> shrank{0};
};

std::array<Slot, TruncationGuard::maxGuards> slots;
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::uintptr_t>::is_always_lock_free,
              "the handler reads the table without locks");

// The system call that maps anonymous pages over the lost ones. Where the system has mmap2 (32-bit
// x86 and ARM), it is the six-argument call, its offset counted in pages; there mmap takes its
// arguments through one pointer (x86) or does not exist (ARM). Elsewhere mmap is that call.
#ifdef SYS_mmap2
constexpr long mapPagesCall = SYS_mmap2;
#else
constexpr long mapPagesCall = SYS_mmap;
#endif

struct sigaction actionBefore {};
std::uintptr_t pageSize = 4096;
std::once_flag handlerInstalled;

// Hands a bus error that no guard takes to whoever had it before: a handler of the program's or
// of a sanitizer's, or the default action, which ends the program.
void passOn(int signal, siginfo_t* information, void* context) {
    if ((actionBefore.sa_flags & SA_SIGINFO) != 0 && actionBefore.sa_sigaction != nullptr) {
        actionBefore.sa_sigaction(signal, information, context);
        return;
    }
    if (actionBefore.sa_handler != SIG_DFL && actionBefore.sa_handler != SIG_IGN &&
        actionBefore.sa_handler != nullptr) {
        actionBefore.sa_handler(signal);
        return;
    }
    // Ignoring a fault would only repeat it for ever: the default action it is. A fault happens
    // again when the handler returns; a signal that was sent must be sent again.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    if (information == nullptr || information->si_code <= 0) {
        ::raise(signal);
    }
}

void installHandler(void (*handler)(int, siginfo_t*, void*)) {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) {
        pageSize = static_cast<std::uintptr_t>(size);
    }
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &actionBefore);
}

std::size_t claimSlot() {
    for (;;) {
        for (std::size_t index = 0; index < slots.size(); ++index) {
            int expected = Slot::Free;
            if (slots[index].state.compare_exchange_strong(expected, Slot::Claimed)) {
                return index;
            }
        }
        std::this_thread::yield();
    }
}

} // namespace

TruncationGuard::TruncationGuard(const FileBytes& bytes) {
    if (bytes.storage() != Storage::Mapping) {
        return;
    }
    std::call_once(handlerInstalled, installHandler, &TruncationGuard::onBusError);
    slot_ = claimSlot();
    Slot& slot = slots[slot_];
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.view().data());
    slot.begin.store(begin);
    slot.end.store(begin + bytes.view().size());
    slot.shrank.store(0);
    slot.state.store(Slot::InUse);
}

TruncationGuard::~TruncationGuard() {
    if (slot_ != noSlot) {
        slots[slot_].state.store(Slot::Free);
    }
}

bool TruncationGuard::fileShrank() const {
    return slot_ != noSlot && slots[slot_].shrank.load() != 0;
}

void TruncationGuard::onBusError(int signal, siginfo_t* information, void* context) {
    const int savedErrno = errno;
    const auto address =
        reinterpret_cast<std::uintptr_t>(information != nullptr ? information->si_addr : nullptr);
    for (Slot& slot : slots) {
        if (slot.state.load() != Slot::InUse) {
            continue;
        }
        const std::uintptr_t begin = slot.begin.load();
        const std::uintptr_t end = slot.end.load();
        if (address < begin || address >= end) {
            continue;
        }
        // The whole rest of the mapping in one call: a file cut to nothing would otherwise cost a
        // fault per page. The system call itself, as the C library's mmap may be wrapped (by a
        // sanitizer) in code that is not meant to run in a signal handler.
        const std::uintptr_t firstPage = address & ~(pageSize - 1);
        const std::uintptr_t pastLastPage = (end + pageSize - 1) & ~(pageSize - 1);
        // No file and offset 0, in bytes or in pages alike; each argument as wide as a register.
        const long replaced =
            ::syscall(mapPagesCall, firstPage, pastLastPage - firstPage, long{PROT_READ},
                      long{MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED}, long{-1}, long{0});
        if (replaced != -1) {
            slot.shrank.store(1);
            errno = savedErrno;
            return;
        }
        break;
    }
    errno = savedErrno;
    passOn(signal, information, context);
}

} // namespace io
