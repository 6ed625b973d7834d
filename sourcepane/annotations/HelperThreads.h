// Short-lived threads that share one large job over a file's bytes, started and joined in one call.
#pragma once

#include <functional>

namespace sourcepane {

// One helper thread a core, up to this many: the parse's parts and copy and the index of a long
// procedure share the limit.
inline constexpr unsigned helperThreadsAtMost = 8;

// How many parts a job may be cut into on this machine: the cores the process may run on, 1 to
// helperThreadsAtMost.
unsigned helperThreads();

// Runs part(0) .. part(parts - 1), each on a thread of its own but the first, which runs on the
// caller's; returns when all are done, so no thread outlives the call. Parts that get no thread
// (the system has none to give) run on the caller's thread too. The parts must touch nothing but
// what the caller hands them; each thread takes no lock of the program's. A part that throws
// ends only itself: once all are done, the first part's exception (by part number) is thrown.
void runInParts(unsigned parts, const std::function<void(unsigned part)>& part);

} // namespace sourcepane
