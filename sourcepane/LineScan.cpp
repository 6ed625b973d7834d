// The line-end count in vectors of 16 or 32 bytes, with a byte-by-byte step where a block needs it.
#include "LineScan.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The compiler's own vector types: the same code becomes SSE2, AVX2 or NEON.
#if defined(__GNUC__) || defined(__clang__)
#define PALIMBO_INLINE [[gnu::always_inline]] inline
#else
#error "the line scan needs GCC or clang vector extensions"
#endif

#if defined(__x86_64__)
#define PALIMBO_HAS_AVX2_SCAN 1
#endif

// The helpers below take and return 32-byte vectors; they are always inlined into the function
// built for AVX2, so no call ever passes one, and the warning that such a call would pass it
// differently without AVX does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace sourcepane {

namespace {

// Each lane counts in a byte, and a block adds up to 2 to it (one per vector): a run of blocks is
// summed before its counts can pass 255.
constexpr std::size_t blocksPerSum = 127;

// Vectors of 16 and 32 bytes, spelt out for each width: GCC does not take a template parameter
// as a vector's size.
template <std::size_t Width> struct VectorTypes;
template <> struct VectorTypes<16> {
    typedef signed char Bytes __attribute__((vector_size(16)));
    typedef unsigned char Counts __attribute__((vector_size(16)));
    typedef std::uint64_t Words __attribute__((vector_size(16)));
};
template <> struct VectorTypes<32> {
    typedef signed char Bytes __attribute__((vector_size(32)));
    typedef unsigned char Counts __attribute__((vector_size(32)));
    typedef std::uint64_t Words __attribute__((vector_size(32)));
};

// The few operations the scan needs on vectors of `Width` bytes.
template <std::size_t Width> struct Vectors {
    using Bytes = typename VectorTypes<Width>::Bytes;
    using Counts = typename VectorTypes<Width>::Counts;
    using Words = typename VectorTypes<Width>::Words;
    // A block is two vectors: one test per 32 or 64 bytes.
    static constexpr std::size_t block = 2 * Width;

    PALIMBO_INLINE static Bytes load(const char* at) {
        Bytes bytes;
        std::memcpy(&bytes, at, Width);
        return bytes;
    }
    PALIMBO_INLINE static Bytes all(char byte) {
        Bytes bytes = {};
        return bytes + static_cast<signed char>(byte);
    }
    PALIMBO_INLINE static bool any(Bytes lanes) {
        const Words words = (Words)lanes;
        std::uint64_t bits = 0;
        for (std::size_t index = 0; index < Width / 8; ++index) {
            bits |= words[index];
        }
        return bits != 0;
    }
    PALIMBO_INLINE static std::size_t sum(Counts counts) {
        const Words words = (Words)counts;
        std::size_t total = 0;
        for (std::size_t index = 0; index < Width / 8; ++index) {
            std::uint64_t word = words[index];
            word = (word & 0x00ff00ff00ff00ffu) + ((word >> 8) & 0x00ff00ff00ff00ffu);
            word = (word & 0x0000ffff0000ffffu) + ((word >> 16) & 0x0000ffff0000ffffu);
            total += static_cast<std::size_t>((word & 0xffffffffu) + (word >> 32));
        }
        return total;
    }
    // 0, 1, 2, ... in the lanes.
    PALIMBO_INLINE static Bytes laneNumbers() {
        Bytes lanes = {};
        for (std::size_t lane = 0; lane < Width; ++lane) {
            lanes[lane] = static_cast<signed char>(lane);
        }
        return lanes;
    }
    // Adds one to each lane that is true (a comparison's -1).
    PALIMBO_INLINE static void count(Counts& counts, Bytes truth) { counts -= (Counts)truth; }
};

// The bytes a plain block must not hold. Where fewer than two kinds are watched, the spare
// probes repeat one that is (or, with `Stop::CarriageReturn`, the "\r"), which costs nothing.
struct Probes {
    char first;
    char second;
};

enum class LineEndRule {
    // Before the first "\r": count "\n" and stop at any "\r".
    LineFeedsOnly,
    // After it: count "\n" and each "\r" not followed by "\n".
    WithCarriageReturns,
};
enum class Stops { AtProbes, Never };

// The lanes of a vector of plain text: which end a line, and which hold a byte to stop at.
template <std::size_t Width, LineEndRule Rule, Stops Stop> struct PlainText {
    using V = Vectors<Width>;
    using Bytes = typename V::Bytes;

    explicit PlainText(Probes probes)
        : lineFeed(V::all('\n')), carriageReturn(V::all('\r')), first(V::all(probes.first)),
          second(V::all(probes.second)) {}

    // With carriage returns each lane also looks at the byte after it: `at[Width]` must exist.
    PALIMBO_INLINE Bytes lineEndsAt(const char* at) const {
        const Bytes bytes = V::load(at);
        if constexpr (Rule == LineEndRule::LineFeedsOnly) {
            return bytes == lineFeed;
        } else {
            const Bytes next = V::load(at + 1);
            return (bytes == lineFeed) | ((bytes == carriageReturn) & (next != lineFeed));
        }
    }
    PALIMBO_INLINE Bytes stopsAt(const char* at) const {
        const Bytes bytes = V::load(at);
        Bytes stops = (bytes == first) | (bytes == second);
        if constexpr (Rule == LineEndRule::LineFeedsOnly) {
            stops |= bytes == carriageReturn;
        }
        return stops;
    }

    Bytes lineFeed;
    Bytes carriageReturn;
    Bytes first;
    Bytes second;
};

// Counts the line ends of the plain text from `at` on: whole blocks, then single vectors, then
// the last few bytes in a vector that ends at `end` with the lanes before `at` left out. Stops at
// `end`, or before the first block or vector that holds a byte to stop at (or, near the very end
// of the text, where less than a vector is left), leaving `at` there.
template <std::size_t Width, LineEndRule Rule, Stops Stop>
PALIMBO_INLINE void countPlainText(std::string_view text, std::size_t& at, std::size_t end,
                                   Probes probes, std::size_t& lineEnds) {
    using V = Vectors<Width>;
    const PlainText<Width, Rule, Stop> plain(probes);
    const char* data = text.data();
    const std::size_t lookAhead = Rule == LineEndRule::WithCarriageReturns ? 1 : 0;
    // Where a vector may end, its look-ahead byte included.
    const std::size_t vectorsEnd = std::min(end, text.size() - std::min(text.size(), lookAhead));
    const auto room = [&at](std::size_t limit) { return limit - std::min(limit, at); };
    while (room(vectorsEnd) >= V::block) {
        typename V::Counts counts = {};
        const std::size_t blocks = std::min(blocksPerSum, room(vectorsEnd) / V::block);
        std::size_t done = 0;
        for (; done < blocks; ++done, at += V::block) {
            if constexpr (Stop == Stops::AtProbes) {
                if (V::any(plain.stopsAt(data + at) | plain.stopsAt(data + at + Width)))
                    [[unlikely]] {
                    break;
                }
            }
            V::count(counts, plain.lineEndsAt(data + at));
            V::count(counts, plain.lineEndsAt(data + at + Width));
        }
        lineEnds += V::sum(counts);
        if (done < blocks) {
            return;
        }
    }
    typename V::Counts counts = {};
    if (room(vectorsEnd) >= Width) {
        if (Stop == Stops::AtProbes && V::any(plain.stopsAt(data + at))) {
            return;
        }
        V::count(counts, plain.lineEndsAt(data + at));
        at += Width;
    }
    const std::size_t rest = end - at;
    if (rest > 0 && rest < Width && end >= Width && end + lookAhead <= text.size()) {
        const char* last = data + end - Width;
        const auto inRange = V::laneNumbers() >= static_cast<signed char>(Width - rest);
        if (Stop == Stops::AtProbes && V::any(plain.stopsAt(last) & inRange)) {
            lineEnds += V::sum(counts);
            return;
        }
        V::count(counts, plain.lineEndsAt(last) & inRange);
        at = end;
    }
    lineEnds += V::sum(counts);
}

bool isLineEndAfterCarriageReturn(std::string_view text, std::size_t at) {
    return at + 1 == text.size() || text[at + 1] != '\n';
}

template <std::size_t Width>
PALIMBO_INLINE LineScan scanWith(std::string_view text, std::size_t begin, std::size_t end,
                                 Watch watch, CarriageReturns carriageReturns) {
    using V = Vectors<Width>;
    const bool watchesNul = watches(watch, Watch::NulBytes);
    const bool watchesBidirectional = watches(watch, Watch::BidirectionalControls);
    const char nulProbe = '\0';
    const char leadProbe = bidirectionalControlLeadByte;
    Probes probes{watchesNul ? nulProbe : leadProbe, watchesBidirectional ? leadProbe : nulProbe};
    if (!watchesNul && !watchesBidirectional) {
        probes = {'\r', '\r'};
    }
    LineScan scan;
    bool afterCarriageReturn = carriageReturns == CarriageReturns::Seen;
    std::size_t at = begin;
    while (at < end) {
        if (!afterCarriageReturn) {
            countPlainText<Width, LineEndRule::LineFeedsOnly, Stops::AtProbes>(
                text, at, end, probes, scan.lineEnds);
        } else if (watch != Watch::Nothing) {
            countPlainText<Width, LineEndRule::WithCarriageReturns, Stops::AtProbes>(
                text, at, end, probes, scan.lineEnds);
        } else {
            countPlainText<Width, LineEndRule::WithCarriageReturns, Stops::Never>(
                text, at, end, probes, scan.lineEnds);
        }
        // One block byte by byte: the one that stopped the vectors, or what they left at the end.
        const std::size_t stepEnd = std::min(end, at + V::block);
        for (; at < stepEnd; ++at) {
            const char byte = text[at];
            if (byte == '\n') {
                ++scan.lineEnds;
            } else if (byte == '\r') {
                afterCarriageReturn = true;
                scan.metCarriageReturn = true;
                scan.lineEnds += static_cast<std::size_t>(isLineEndAfterCarriageReturn(text, at));
            } else if (byte == '\0' && watchesNul) {
                scan.stop = at;
                scan.found = Found::NulByte;
                return scan;
            } else if (byte == bidirectionalControlLeadByte && watchesBidirectional &&
                       isBidirectionalControlAt(text, at)) {
                scan.stop = at;
                scan.found = Found::BidirectionalControl;
                return scan;
            }
        }
    }
    scan.stop = end;
    return scan;
}

LineScan scanWith16(std::string_view text, std::size_t begin, std::size_t end, Watch watch,
                    CarriageReturns carriageReturns) {
    return scanWith<16>(text, begin, end, watch, carriageReturns);
}

#if PALIMBO_HAS_AVX2_SCAN
[[gnu::target("avx2")]] LineScan scanWith32(std::string_view text, std::size_t begin,
                                            std::size_t end, Watch watch,
                                            CarriageReturns carriageReturns) {
    return scanWith<32>(text, begin, end, watch, carriageReturns);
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
