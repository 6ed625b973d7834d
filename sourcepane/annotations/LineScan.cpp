// The line-end count in vectors of 16 or 32 bytes, with a byte-by-byte step where a block needs it.
#include "LineScan.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The compiler's own vector types: the same code becomes SSE2, AVX2 or NEON.
#if !defined(__GNUC__) && !defined(__clang__)
#error "the line scan needs GCC or clang vector extensions"
#endif

#if defined(__x86_64__)
#define PALIMBO_HAS_AVX2_SCAN 1
#endif

namespace sourcepane {

namespace {

// Every function of the kernel, for the processor's baseline: SSE2 on x86-64, NEON on arm64.
namespace portable {
#define PALIMBO_KERNEL [[gnu::always_inline]] inline
#include "LineScanKernel.inc"
#undef PALIMBO_KERNEL
} // namespace portable

#if PALIMBO_HAS_AVX2_SCAN
// And for processors with AVX2, chosen at run time.
namespace wide {
#define PALIMBO_KERNEL [[gnu::always_inline, gnu::target("avx2")]] inline
#include "LineScanKernel.inc"
#undef PALIMBO_KERNEL
} // namespace wide
#endif

LineScan scanWith16(std::string_view text, std::size_t begin, std::size_t end, Watch watch,
                    CarriageReturns carriageReturns) {
    return portable::scanWith<16>(text, begin, end, watch, carriageReturns);
}

#if PALIMBO_HAS_AVX2_SCAN
[[gnu::target("avx2")]] LineScan scanWith32(std::string_view text, std::size_t begin,
                                            std::size_t end, Watch watch,
                                            CarriageReturns carriageReturns) {
    return wide::scanWith<32>(text, begin, end, watch, carriageReturns);
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

bool canScanWith(VectorWidth width) {
    switch (width) {
    case VectorWidth::Widest:
    case VectorWidth::Bytes16:
        return true;
    case VectorWidth::Bytes32:
#if PALIMBO_HAS_AVX2_SCAN
        return hasAvx2();
#else
        return false;
#endif
    }
    return false;
}

LineScan scanLineEnds(std::string_view text, std::size_t begin, std::size_t end, Watch watch,
                      CarriageReturns carriageReturns, VectorWidth width) {
#if PALIMBO_HAS_AVX2_SCAN
    if (width == VectorWidth::Bytes32 || (width == VectorWidth::Widest && hasAvx2())) {
        return scanWith32(text, begin, end, watch, carriageReturns);
    }
#endif
    return scanWith16(text, begin, end, watch, carriageReturns);
}

} // namespace sourcepane
