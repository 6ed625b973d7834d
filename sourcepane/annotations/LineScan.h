// Counting line ends a vector at a time, stopping at the few bytes the parser must look at.
#pragma once

#include <cstddef>
#include <string_view>

namespace sourcepane {

// The bytes a scan stops at, besides the end of its range. A set: combine with |.
enum class Watch : unsigned {
    Nothing = 0,
    NulBytes = 1,
    // The lead byte of a bidirectional control (see PrintableText.h); the scan checks the bytes
    // after it and stops only at a real one.
    BidirectionalControls = 2,
    // An "@": where a mark may begin.
    AtSigns = 4,
};

constexpr Watch operator|(Watch left, Watch right) {
    return static_cast<Watch>(static_cast<unsigned>(left) | static_cast<unsigned>(right));
}
constexpr bool watches(Watch set, Watch member) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(member)) != 0;
}

// Whether the text scanned so far held a "\r". Until one is seen, a scan counts "\n" alone,
// which is quicker; from the first "\r" on it counts lone "\r"s too.
enum class CarriageReturns { NoneSeen, Seen };

// Why a scan stopped.
enum class Found { EndOfRange, NulByte, BidirectionalControl, AtSign };

struct LineScan {
    // The line ends in [begin, stop): every "\n", and every "\r" not followed by "\n" (the byte
    // after it is looked at even past `stop`; a "\r" that ends the text is a line end).
    std::size_t lineEnds = 0;
    // Where the scan stopped: the end of its range, or the watched byte it found first.
    std::size_t stop = 0;
    Found found = Found::EndOfRange;
    // Whether the scan met a "\r" before `stop`. Reliable for a scan that began with
    // CarriageReturns::NoneSeen; one that began with Seen need not look for them.
    bool metCarriageReturn = false;
};

// The width of the vectors a scan works with. `Widest` is the widest this processor runs (32
// bytes where it has AVX2, else 16); the others are there so tests can try each.
enum class VectorWidth { Widest, Bytes16, Bytes32 };

// Whether this processor can scan with vectors of `width`.
bool canScanWith(VectorWidth width);

// Counts the line ends in [begin, end) of `text` and stops early at the first byte of `watch`.
// Blocks of plain text cost a few vector operations per 16 or 32 bytes (about 40 ms a gigabyte
// with AVX2, twice that with 16 bytes); a block holding a watched byte, or the first "\r", is
// read byte by byte. Reads no byte outside `text`. `width` must be one canScanWith accepts.
LineScan scanLineEnds(std::string_view text, std::size_t begin, std::size_t end, Watch watch,
                      CarriageReturns carriageReturns, VectorWidth width = VectorWidth::Widest);

} // namespace sourcepane
