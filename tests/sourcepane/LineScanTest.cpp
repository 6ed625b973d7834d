// Tests of the vector line count: every width against a byte-by-byte count, at every edge.
#include "sourcepane/annotations/LineScan.h"
#include "sourcepane/annotations/PrintableText.h"

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using namespace std::string_literals;

// What a scan must find, read one byte at a time.
LineScan scanByteByByte(std::string_view text, std::size_t begin, std::size_t end, Watch watch) {
    // Fields that no branch below sets keep the defaults of LineScan, so a range without any
    // carriage return leaves metCarriageReturn as it was built.
    LineScan scan;
    for (std::size_t at = begin; at < end; ++at) {
        const char byte = text[at];
        if (byte == '\0' && watches(watch, Watch::NulBytes)) {
            // A stop is an offset into the whole text, not into the range. The stopping byte is
            // not passed over, so lineEnds counts just the line ends before it.
            scan.stop = at;
            scan.found = Found::NulByte;
            return scan;
        }
        // The check gets the whole text and no `end`, so its answer for a byte does not depend on
        // where the range was cut.
        if (watches(watch, Watch::BidirectionalControls) && isBidirectionalControlAt(text, at)) {
            scan.stop = at;
            scan.found = Found::BidirectionalControl;
            return scan;
        }
        if (byte == '@' && watches(watch, Watch::AtSigns)) {
            scan.stop = at;
            scan.found = Found::AtSign;
            return scan;
        }
        if (byte == '\n') {
            ++scan.lineEnds;
        } else if (byte == '\r') {
            // This is set for the carriage return of a CRLF pair as well as for a lone one.
            scan.metCarriageReturn = true;
            // A carriage return counts only if no line feed follows, as the line feed then counts
            // for the pair. The look ahead may pass `end` but not the text: for "\r\n", the range
            // [0, 1) gives 0 and [1, 2) gives 1, so the counts of adjoining ranges add up to that
            // of the whole.
            scan.lineEnds += at + 1 == text.size() || text[at + 1] != '\n' ? 1 : 0;
        }
    }
    scan.stop = end;
    return scan;
}

// A width this machine cannot scan with is dropped without a failure, so a passing run does not
// prove that 32 bytes were tried.
std::vector<VectorWidth> widthsToTry() {
    std::vector<VectorWidth> widths;
    for (VectorWidth width : {VectorWidth::Widest, VectorWidth::Bytes16, VectorWidth::Bytes32}) {
        if (canScanWith(width)) {
            widths.push_back(width);
        }
    }
    return widths;
}

const char* nameOf(VectorWidth width) {
    switch (width) {
    case VectorWidth::Widest:
        return "widest";
    case VectorWidth::Bytes16:
        return "16 bytes";
    case VectorWidth::Bytes32:
        return "32 bytes";
    }
    return "?";
}

// The three watches can each be on or off, which makes the eight sets listed here.
constexpr Watch allWatches[] = {Watch::Nothing,
                                Watch::NulBytes,
                                Watch::BidirectionalControls,
                                Watch::NulBytes | Watch::BidirectionalControls,
                                Watch::AtSigns,
                                Watch::AtSigns | Watch::NulBytes,
                                Watch::AtSigns | Watch::BidirectionalControls,
                                Watch::AtSigns | Watch::NulBytes | Watch::BidirectionalControls};

// Scans [begin, end) of `text` with every width, watch and starting state, and compares each
// result with the byte-by-byte one.
void expectEveryScanAgrees(std::string_view text, std::size_t begin, std::size_t end,
                           const std::string& label) {
    for (VectorWidth width : widthsToTry()) {
        for (Watch watch : allWatches) {
            const LineScan expected = scanByteByByte(text, begin, end, watch);
            // The byte-by-byte scan takes no starting state, so one expected result serves both
            // states.
            for (CarriageReturns before : {CarriageReturns::NoneSeen, CarriageReturns::Seen}) {
                const LineScan scan = scanLineEnds(text, begin, end, watch, before, width);
                // When the caller says a carriage return was already seen, the returned flag is
                // not compared. The count, the stop and what was found must match in both states.
                const bool agrees = scan.lineEnds == expected.lineEnds &&
                                    scan.stop == expected.stop && scan.found == expected.found &&
                                    (before == CarriageReturns::Seen ||
                                     scan.metCarriageReturn == expected.metCarriageReturn);
                if (!agrees) {
                    // FAIL returns from this function only, so the first mismatch ends the work on
                    // this range while the caller goes on to its next one.
                    FAIL() << label << ", [" << begin << ", " << end << "), " << nameOf(width)
                           << ", watch " << static_cast<unsigned>(watch)
                           << (before == CarriageReturns::Seen ? ", after \\r" : "")
                           << ": line ends " << scan.lineEnds << " (not " << expected.lineEnds
                           << "), stop " << scan.stop << " (not " << expected.stop << "), found "
                           << static_cast<int>(scan.found) << " (not "
                           << static_cast<int>(expected.found) << "), met \\r "
                           << scan.metCarriageReturn << " (not " << expected.metCarriageReturn
                           << ")";
                }
            }
        }
    }
}

// The ranges worth trying in a text: the whole, and ranges that start or end near the edges of
// the 16- and 32-byte vectors and the 32- and 64-byte blocks (both ends, in a short text).
void expectEveryRangeAgrees(const std::string& text, const std::string& label) {
    // Cuts may repeat: an empty text gives 0 twice. For a longer one they are 0 to 2, 14 to 18, 30
    // to 34 and so on, each also measured back from the end.
    std::vector<std::size_t> cuts;
    for (std::size_t edge : {0, 16, 32, 64, 128}) {
        // Edge 0 starts at 0 because the offsets are unsigned, and 0 - 2 would wrap to a huge
        // number and skip the loop.
        for (std::size_t near = edge == 0 ? 0 : edge - 2; near <= edge + 2; ++near) {
            if (near <= text.size()) {
                cuts.push_back(near);
                cuts.push_back(text.size() - near);
            }
        }
    }
    for (std::size_t cut : cuts) {
        // The cuts 0 and text.size() are both in the list, so these two calls cover the whole text
        // and the empty ranges at either end.
        expectEveryScanAgrees(text, cut, text.size(), label);
        expectEveryScanAgrees(text, 0, cut, label);
        // Pairs grow with the square of the cuts, up to 46 of them, and each pair is scanned 16
        // times per width. Longer texts get only the ranges that touch one of their ends.
        if (text.size() > 300) {
            continue;
        }
        for (std::size_t end : cuts) {
            if (cut < end) {
                expectEveryScanAgrees(text, cut, end, label);
            }
        }
    }
}

struct EdgeCase {
    // It also becomes part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    std::string label;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EdgeCase. It keeps raw bytes and long texts out of the test output.
void PrintTo(const EdgeCase& edgeCase, std::ostream* out) {
    *out << edgeCase.label;
}

// It takes three bytes, so placed at offset 14 it has two bytes before the edge at 16 and one
// after.
const std::string rightToLeftOverride = "\xE2\x80\xAE";

// Plain text with `piece` at `offset`.
std::string plainWith(const std::string& piece, std::size_t offset, std::size_t length = 200) {
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
        text += index % 23 == 22 ? '\n' : 'x';
    }
    // The piece overwrites as many bytes as it has, so the length stays the same as long as it
    // fits: two bytes at 198 fill the end of a 200-byte text. It may also replace one of the line
    // feeds, which stand at 22, 45, 68 and so on.
    return text.replace(offset, piece.size(), piece);
}

std::vector<EdgeCase> edgeCases() {
    std::vector<EdgeCase> cases = {
        {"Empty", ""},
        {"OnlyLineFeeds", std::string(300, '\n')},
        {"OnlyCarriageReturns", std::string(300, '\r')},
        {"OnlyCrlf",
         [] {
             std::string text;
             for (int index = 0; index < 150; ++index) {
                 text += "\r\n";
             }
             return text;
         }()},
        {"OnlyNuls", std::string(300, '\0')},
        {"OnlyLeadBytes", std::string(300, '\xE2')},
        {"OnlyAtSigns", std::string(300, '@')},
        {"CarriageReturnEndsTheText", plainWith("\r", 199)},
        {"LineFeedEndsTheText", plainWith("\n", 199)},
        {"ALineLongerThanAnySum", std::string(20000, 'x') + "\n" + std::string(300, 'y')},
        // More line ends than a lane's byte-sized count holds before it is summed.
        {"ManyLineEndsInARow", std::string(20000, '\n')},
        {"ManyLoneCarriageReturnsInARow", std::string(20000, '\r')},
        {"LeadBytesThatStartNoControl", plainWith("\xE2\x80\xA9 \xE2\x81\xAA \xE2\x80", 90)},
        {"ControlCutByTheEndOfTheText", plainWith("\xE2\x80", 198)},
    };
    // The awkward bytes at and around every edge of the vectors and blocks.
    for (std::size_t offset : {0, 1, 14, 15, 16, 17, 30, 31, 32, 33, 62, 63, 64, 65, 127, 128}) {
        const std::string at = std::to_string(offset);
        cases.push_back({"CrlfAt" + at, plainWith("\r\n", offset)});
        cases.push_back({"LoneCarriageReturnAt" + at, plainWith("\r", offset)});
        // The `s` suffix keeps the NUL. Without it the literal would convert to an empty string
        // and nothing would be placed.
        cases.push_back({"NulAt" + at, plainWith("\0"s, offset)});
        cases.push_back({"ControlAt" + at, plainWith(rightToLeftOverride, offset)});
        // The stop must follow the watch: at offset 14 it is 14 when controls are watched, but 17
        // when only NUL bytes are.
        cases.push_back({"NulAfterControlAt" + at, plainWith(rightToLeftOverride + "\0"s, offset)});
        // At offset 0 the pair counts once and the carriage return at 6 once more, since a NUL and
        // not a line feed follows it. A watch for NUL bytes then stops at 7 with 2 line ends.
        cases.push_back({"CarriageReturnBeforeNulAt" + at, plainWith("ab\r\ncd\r\0"s, offset)});
        cases.push_back({"AtSignAt" + at, plainWith("@", offset)});
        cases.push_back({"AtSignAfterNulAt" + at, plainWith("\0@"s, offset)});
        cases.push_back(
            {"AtSignBeforeControlAt" + at, plainWith("@" + rightToLeftOverride, offset)});
    }
    return cases;
}

class LineScanEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(LineScanEdgeTest, EveryWidthCountsAndStopsAsByteByByte) {
    expectEveryRangeAgrees(GetParam().text, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineScanEdgeTest, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return info.param.label;
                         });

// Texts of the bytes that matter, mixed at random (with a fixed seed): what no table foresees.
TEST(LineScanRandomTexts, EveryWidthCountsAndStopsAsByteByByte) {
    // The suffix keeps the NUL inside the alphabet. 12 of its 23 bytes are `x`, so about half of
    // each text is plain.
    const std::string alphabet = "xxxxxxxxxxxx\n\n\r\0\xE2\x80\xAE\x81\xA6 @"s;
    std::mt19937 generator(18);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 300);
    for (int round = 0; round < 300; ++round) {
        std::string text(length(generator), 'x');
        for (char& byte : text) {
            byte = alphabet[pick(generator)];
        }
        // Both bounds are included, so a range can reach the end of the text or be empty, and an
        // empty text gives [0, 0).
        std::uniform_int_distribution<std::size_t> cut(0, text.size());
        std::size_t begin = cut(generator);
        std::size_t end = cut(generator);
        if (begin > end) {
            std::swap(begin, end);
        }
        expectEveryScanAgrees(text, 0, text.size(), "round " + std::to_string(round));
        expectEveryScanAgrees(text, begin, end, "round " + std::to_string(round));
    }
}

// widthsToTry leaves out a width without a word. If these two were missing, the comparisons above
// could pass without having scanned anything.
TEST(LineScanWidths, SixteenBytesAreAlwaysThereAndTheWidestIsToo) {
    EXPECT_TRUE(canScanWith(VectorWidth::Bytes16));
    EXPECT_TRUE(canScanWith(VectorWidth::Widest));
}

} // namespace
} // namespace sourcepane
