// The escapes of the exported page: shown text, HTML, JSON inside a script, URL fragments.
#include "export/PageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pageexport::appendJsonString;
using pageexport::escapeHtml;
using pageexport::percentEncoded;
using pageexport::shownText;

// Checks the four escapes used in the exported page against tables of input and expected output,
// with one parameterised suite for each function. The suites share this row type, whose texts are
// std::string so that a row can hold NUL bytes by giving a length. Inputs are written as bytes,
// which lets the rows try invalid and cut-off UTF-8 too.
struct TextCase {
    const char* what;
    std::string input;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const TextCase& textCase) {
    return out << textCase.what;
}

class ShownTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ShownTextTest, ReadsAsThePanesShowIt) {
    EXPECT_EQ(shownText(GetParam().input), GetParam().expected);
}

// Some literals are split because a hex escape takes in all the hex digits that follow: \x9f
// directly before e would read as \x9fe. In the row of invalid bytes, ff and the cut-off c3 each
// become ef bf bd, the UTF-8 form of U+FFFD, while the d between them stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownTextTest,
    testing::Values(TextCase{"plain", "Partition", "Partition"},
                    TextCase{"UTF-8 kept",
                             "Gr\xc3\xb6\xc3\x9f"
                             "e",
                             "Gr\xc3\xb6\xc3\x9f"
                             "e"},
                    TextCase{"an escape written out", "a\x1b[2Jb", "a\\x1b[2Jb"},
                    TextCase{"NUL written out", std::string("a\0b", 3), "a\\x00b"},
                    TextCase{"a bidirectional control written out",
                             "\xe2\x80\xae"
                             "evil",
                             "\\u{202E}evil"},
                    TextCase{"invalid bytes replaced",
                             "B\xff"
                             "d\xc3",
                             "B\xef\xbf\xbd"
                             "d\xef\xbf\xbd"},
                    TextCase{"a line separator kept (JSON escapes it)",
                             "a\xe2\x80\xa8"
                             "b",
                             "a\xe2\x80\xa8"
                             "b"}));

class HtmlTest : public testing::TestWithParam<TextCase> {};

TEST_P(HtmlTest, NoMarkupSurvives) {
    EXPECT_EQ(escapeHtml(GetParam().input), GetParam().expected);
}

// A reference in the input has its own ampersand escaped, so the reader sees it as typed and not
// the character it stands for.
INSTANTIATE_TEST_SUITE_P(Table, HtmlTest,
                         testing::Values(TextCase{"plain", "T", "T"},
                                         TextCase{"a tag", "<b onclick=\"x\">",
                                                  "&lt;b onclick=&quot;x&quot;&gt;"},
                                         TextCase{"a reference stays text", "&amp;", "&amp;amp;"},
                                         TextCase{"a single quote", "it's", "it&#39;s"},
                                         TextCase{"a comment opener", "<!--", "&lt;!--"}));

class JsonTest : public testing::TestWithParam<TextCase> {};

TEST_P(JsonTest, IsAStringThatCannotCloseItsScript) {
    std::string json;
    // The function appends, so starting from an empty string makes json exactly what it wrote.
    appendJsonString(json, GetParam().input);
    EXPECT_EQ(json, GetParam().expected);
    // An HTML parser ends a script element at its closing tag even inside a JavaScript string, so
    // neither angle bracket may appear raw.
    EXPECT_EQ(json.find('<'), std::string::npos);
    EXPECT_EQ(json.find('>'), std::string::npos);
}

// U+2028 and U+2029 end in the bytes a8 and a9; the row of neighbours tries a7 and aa, one to each
// side, which must pass unchanged. The last row stops after e2 80, so a check for the third byte
// must not run past the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonTest,
    testing::Values(TextCase{"plain", "x", "\"x\""},
                    TextCase{"a script closer", "</script>", "\"\\u003c/script\\u003e\""},
                    TextCase{"a comment opener", "<!--", "\"\\u003c!--\""},
                    TextCase{"an ampersand", "&lt;", "\"\\u0026lt;\""},
                    TextCase{"quote and backslash", "\"\\", "\"\\\"\\\\\""},
                    TextCase{"control characters", std::string("\0\t\n\x1f", 4),
                             "\"\\u0000\\u0009\\u000a\\u001f\""},
                    TextCase{"line and paragraph separators",
                             "a\xe2\x80\xa8"
                             "b\xe2\x80\xa9"
                             "c",
                             "\"a\\u2028b\\u2029c\""},
                    TextCase{"their neighbours kept", "\xe2\x80\xa7\xe2\x80\xaa",
                             "\"\xe2\x80\xa7\xe2\x80\xaa\""},
                    TextCase{"a separator cut short at the end", "a\xe2\x80", "\"a\xe2\x80\""}));

class FragmentTest : public testing::TestWithParam<TextCase> {};

TEST_P(FragmentTest, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(percentEncoded(GetParam().input), GetParam().expected);
}

// Encoding goes byte by byte with uppercase digits, so c3 b6 becomes %C3%B6. The percent sign
// itself becomes %25; otherwise a literal %2F in a name could not be told from an encoded slash.
INSTANTIATE_TEST_SUITE_P(Table, FragmentTest,
                         testing::Values(TextCase{"plain", "Quick_sort-2.x~", "Quick_sort-2.x~"},
                                         TextCase{"the separators", "a/b#c%d", "a%2Fb%23c%25d"},
                                         TextCase{"blank and quotes", "a b\"'", "a%20b%22%27"},
                                         TextCase{"UTF-8 bytes", "\xc3\xb6", "%C3%B6"},
                                         TextCase{"invalid bytes and NUL", std::string("\xff\0", 2),
                                                  "%FF%00"}));

} // namespace
