// Tests of how names and lines are made safe to show: control characters and bidirectional
// controls written as escapes, every other byte left alone.
#include "sourcepane/annotations/PrintableText.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using namespace std::string_literals;

// One input with two expected results, because the two functions differ: printable() also escapes
// control characters such as tabs and line ends, while the other function leaves those and escapes
// only the bidirectional controls. An escape byte before "[1m" thus becomes \x1b in the first
// result and stays a raw byte in the second.
struct PrintableCase {
    // Also serves as the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    std::string label;
    std::string text;
    std::string printable;   // what printable() makes of it
    std::string lineShownAs; // what makeBidirectionalControlsVisible() makes of it
};

// GoogleTest finds this by argument lookup in the struct's own namespace. Without it a failure
// would show the struct as raw bytes.
void PrintTo(const PrintableCase& printableCase, std::ostream* out) {
    *out << printableCase.label;
}

class PrintableTextTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, EscapesControlsAndBidirectionalControlsAndKeepsEverythingElse) {
    const PrintableCase& printableCase = GetParam();
    EXPECT_EQ(printable(printableCase.text), printableCase.printable);
    // The second function changes its argument in place and the parameter is const, so it works on
    // a copy. The copy is of the original text, not of what printable() returned.
    std::string line = printableCase.text;
    makeBidirectionalControlsVisible(line);
    EXPECT_EQ(line, printableCase.lineShownAs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTextTest,
    ::testing::Values(
        PrintableCase{"Empty", "", "", ""},
        PrintableCase{"Ordinary", "examples/quick sort.c", "examples/quick sort.c",
                      "examples/quick sort.c"},
        PrintableCase{"PercentAndBackslash", "50%\\s", "50%\\s", "50%\\s"},
        PrintableCase{"TitleEscapeSequence", "\x1b]2;x\x07.c", "\\x1b]2;x\\x07.c",
                      "\x1b]2;x\x07.c"},
        PrintableCase{"NulTabAndLineEnds", "a\0b\tc\r\n"s, "a\\x00b\\x09c\\x0d\\x0a",
                      "a\0b\tc\r\n"s},
        PrintableCase{"UnitSeparatorAndDelete", "\x1f\x7f", "\\x1f\\x7f", "\x1f\x7f"},
        PrintableCase{"SpaceAndTildeStay", " ~", " ~", " ~"},
        // U+0080 to U+009F, each two bytes in UTF-8; U+00A0 is the first that is not a control.
        PrintableCase{"C1Controls", "\xc2\x80\xc2\x9b" "31m\xc2\x9f", "\\xc2\\x80\\xc2\\x9b31m\\xc2\\x9f",
                      "\xc2\x80\xc2\x9b" "31m\xc2\x9f"},
        PrintableCase{"NoBreakSpaceAndAccentsStay", "\xc2\xa0" "caf\xc3\xa9", "\xc2\xa0" "caf\xc3\xa9",
                      "\xc2\xa0" "caf\xc3\xa9"},
        PrintableCase{"LoneC2AtTheEnd", "a\xc2", "a\xc2", "a\xc2"},
        PrintableCase{"InvalidBytesStay", "\xff\xfe\x80", "\xff\xfe\x80", "\xff\xfe\x80"},
        PrintableCase{"EveryEmbeddingAndOverride",
                      "\xe2\x80\xaa" "a\xe2\x80\xab" "b\xe2\x80\xac" "c\xe2\x80\xad" "d\xe2\x80\xae" "e",
                      "\\u{202A}a\\u{202B}b\\u{202C}c\\u{202D}d\\u{202E}e",
                      "\\u{202A}a\\u{202B}b\\u{202C}c\\u{202D}d\\u{202E}e"},
        PrintableCase{"EveryIsolate", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
                      "\\u{2066}\\u{2067}\\u{2068}\\u{2069}", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        // Neighbours that are no bidirectional controls: U+2029, U+202F, U+2065, U+206A, the em
        // dash, the ellipsis.
        PrintableCase{"NeighboursStay",
                      "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x94\xe2\x80\xa6",
                      "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x94\xe2\x80\xa6",
                      "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x94\xe2\x80\xa6"},
        PrintableCase{"TruncatedOverrideAtTheEnd", "x\xe2\x80", "x\xe2\x80", "x\xe2\x80"},
        PrintableCase{"OverrideAfterAnInvalidLeadByte", "\xe2\xe2\x80\xae", "\xe2\\u{202E}",
                      "\xe2\\u{202E}"},
        PrintableCase{"ControlsAndOverrideTogether", "\x1b[1m\xe2\x80\xae" "evil",
                      "\\x1b[1m\\u{202E}evil", "\x1b[1m\\u{202E}evil"}),
    [](const ::testing::TestParamInfo<PrintableCase>& info) { return info.param.label; });
// clang-format on

TEST(BidirectionalControl, IsFoundOnlyWhereAllThreeBytesAre) {
    // Four bytes: the letter at 0, then U+202E at 1 to 3.
    const std::string text = "a\xe2\x80\xae";
    EXPECT_FALSE(isBidirectionalControlAt(text, 0));
    EXPECT_TRUE(isBidirectionalControlAt(text, 1));
    // A position inside the character does not count, only its first byte.
    EXPECT_FALSE(isBidirectionalControlAt(text, 2));
    // Cut to three bytes, the text ends before the character's last byte, so the lookup has to
    // stop at the end and answer no.
    EXPECT_FALSE(isBidirectionalControlAt(text.substr(0, 3), 1));
    // Position 4 is the text's size, one past its last byte: it is allowed and simply answers no.
    EXPECT_FALSE(isBidirectionalControlAt(text, 4));
}

} // namespace
} // namespace sourcepane
