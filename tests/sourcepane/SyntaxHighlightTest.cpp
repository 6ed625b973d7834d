// Tests of syntax highlighting: spans by language, state across lines, fallbacks, palette colours.
#include "sourcepane/Highlighter.h"
#include "sourcepane/PanePalette.h"

#include <QPalette>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "PaneTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sourcepane {
namespace {

using sourcepane::testing::darkPalette;
using sourcepane::testing::lightPalette;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string brokenDataDirectory() {
    return std::string(PALIMBO_FIXTURES) + "/panes/syntax";
}

std::unique_ptr<SyntaxHighlighter> highlighterFor(const std::string& fileName) {
    return SyntaxHighlighter::forFileName(fileName, defaultSyntaxDataDirectory());
}

// A span as the text it covers and the element's name, so a wrong column shows as wrong text.
using NamedRun = std::pair<std::string, std::string>;

std::vector<NamedRun> runsOf(const QString& line, const LineSyntax& spans) {
    std::vector<NamedRun> runs;
    for (const SyntaxSpan& span : spans) {
        runs.emplace_back(line.mid(span.start, span.length).toStdString(),
                          std::string(syntaxElementName(span.element)));
    }
    return runs;
}

// Highlights the lines in order with one highlighter, as a pane does, and names every run.
std::vector<std::vector<NamedRun>> highlightAll(SyntaxHighlighter& highlighter,
                                                const std::vector<QString>& lines) {
    std::vector<std::vector<NamedRun>> result;
    for (const QString& line : lines) {
        result.push_back(runsOf(line, highlighter.highlightLine(line)));
    }
    return result;
}

// --- Spans -------------------------------------------------------------------------------------

struct SpanCase {
    std::string description;
    std::string fileName;
    std::vector<QString> lines;
    std::vector<std::vector<NamedRun>> runs; // of each line
    friend void PrintTo(const SpanCase& spans, std::ostream* out) { *out << spans.description; }
};

class SyntaxSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SyntaxSpanTest, RecordsEachElementAtItsColumns) {
    const SpanCase& spans = GetParam();
    const auto highlighter = highlighterFor(spans.fileName);
    EXPECT_FALSE(highlighter->isPlain());
    EXPECT_EQ(highlightAll(*highlighter, spans.lines), spans.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SyntaxSpanTest,
    ::testing::Values(
        SpanCase{"CKeywordsStringCommentNumber",
                 "examples/quicksort.c",
                 {"    return \"done\"; /* 42 */ x = 42;"},
                 {{{"return", "keyword"},
                   {"\"done\"", "string"},
                   {"/* 42 */", "comment"},
                   {"42", "number"}}}},
        SpanCase{"CTypesFunctionsAndPreprocessor",
                 "quicksort.c",
                 {"#include <stdio.h>", "static int swap(int *x) { // @1 gone"},
                 {{{"#include", "preproc"}, {"<stdio.h>", "string"}},
                  {{"static", "keyword"},
                   {"int", "type"},
                   {"swap", "function"},
                   {"int", "type"},
                   {"// @1 gone", "comment"}}}},
        SpanCase{"AnEscapeInsideAStringIsPartOfIt",
                 "a.c",
                 {"s = \"a\\\"b\";"},
                 {{{"\"a\\\"b\"", "string"}}}},
        // Columns count UTF-16 units of the decoded line: a character of four UTF-8 bytes is two
        // units, an accented letter one, and tabs are already spaces.
        SpanCase{"ColumnsAfterWideCharacters",
                 "a.c",
                 {QString::fromUtf8("/* \xc3\xa9\xf0\x9f\x98\x80 */        return 1;")},
                 {{{"/* \xc3\xa9\xf0\x9f\x98\x80 */", "comment"},
                   {"return", "keyword"},
                   {"1", "number"}}}},
        SpanCase{"ACommentRunsOnOverLines",
                 "a.c",
                 {"int a; /* opens", "   still inside, int return", "  closes */ return 0;"},
                 {{{"int", "type"}, {"/* opens", "comment"}},
                  {{"   still inside, int return", "comment"}},
                  {{"  closes */", "comment"}, {"return", "keyword"}, {"0", "number"}}}},
        SpanCase{"ALineCommentEndsWithItsLine",
                 "a.c",
                 {"x = 1; // note", "return x;"},
                 {{{"1", "number"}, {"// note", "comment"}}, {{"return", "keyword"}}}},
        SpanCase{"PythonKeywordsAndStrings",
                 "examples/quicksort.py",
                 {"def swap(a, i, j):", "    return 'x'  # done"},
                 {{{"def", "keyword"}, {"swap", "function"}},
                  {{"return", "keyword"}, {"'x'", "string"}, {"# done", "comment"}}}},
        SpanCase{"PascalKeywordsAreFoundWhateverTheirCase",
                 "quicksort.pas",
                 {"BEGIN x := 1 end;"},
                 {{{"BEGIN", "keyword"}, {"1", "number"}, {"end", "keyword"}}}}),
    [](const auto& info) { return info.param.description; });

TEST(SyntaxSpans, RestartLeavesAnOpenComment) {
    const auto highlighter = highlighterFor("a.c");
    highlighter->highlightLine("/* never closed");
    highlighter->restart();
    const QString line = "return 0;";
    EXPECT_THAT(runsOf(line, highlighter->highlightLine(line)),
                ElementsAre(NamedRun{"return", "keyword"}, NamedRun{"0", "number"}));
}

TEST(SyntaxSpans, AnOverlongLineIsPlainAndTheStateGoesOnPastIt) {
    const auto highlighter = highlighterFor("a.c");
    highlighter->highlightLine("/* a comment opens");
    const QString overlong(static_cast<qsizetype>(longestHighlightedLineBytes) + 1, 'x');
    EXPECT_THAT(highlighter->highlightLine(overlong), IsEmpty());
    const QString closing = "*/ return 1;";
    EXPECT_THAT(runsOf(closing, highlighter->highlightLine(closing)),
                ElementsAre(NamedRun{"*/", "comment"}, NamedRun{"return", "keyword"},
                            NamedRun{"1", "number"}));
}

// --- Plain files -------------------------------------------------------------------------------

struct PlainCase {
    std::string description;
    std::string fileName;
    std::string dataDirectory; // empty: the library's own
    friend void PrintTo(const PlainCase& plain, std::ostream* out) { *out << plain.description; }
};

class PlainSyntaxTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainSyntaxTest, GivesNoSpans) {
    const PlainCase& plain = GetParam();
    const std::string directory =
        plain.dataDirectory.empty() ? defaultSyntaxDataDirectory() : plain.dataDirectory;
    const auto highlighter = SyntaxHighlighter::forFileName(plain.fileName, directory);
    EXPECT_TRUE(highlighter->isPlain());
    EXPECT_EQ(highlighter->languageFile(), "");
    EXPECT_THAT(highlighter->highlightLine("int main(void) { return 0; } /* x */"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlainSyntaxTest,
    ::testing::Values(
        PlainCase{"Pseudocode", "examples/quicksort.txt", ""},
        PlainCase{"UnknownExtension", "quicksort.zzq", ""},
        PlainCase{"NoExtensionTheMapLacks", "QUICKSORT", ""},
        PlainCase{"ExtensionOnlyInAFolderName", "code.c/quicksort", ""},
        PlainCase{"LanguageFileThatDoesNotParse", "quicksort.c", brokenDataDirectory()},
        PlainCase{"LanguageFileThatIsMissing", "quicksort.missing", brokenDataDirectory()},
        PlainCase{"NoLanguageMap", "quicksort.c", brokenDataDirectory() + "/none"}),
    [](const auto& info) { return info.param.description; });

TEST(PlainSyntax, ABrokenLanguageLeavesTheOthersWorking) {
    ASSERT_TRUE(SyntaxHighlighter::forFileName("quicksort.c", brokenDataDirectory())->isPlain());
    const auto highlighter = highlighterFor("quicksort.c");
    EXPECT_EQ(highlighter->languageFile(), "c.lang");
    EXPECT_THAT(highlighter->highlightLine("return;"),
                ElementsAre(SyntaxSpan{0, 6, SyntaxElement::Keyword}));
}

// --- Colours -----------------------------------------------------------------------------------

// A desktop whose link colour is grey and whose base is a dull mid-dark grey.
QPalette greyPalette() {
    QPalette palette(QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Base, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Link, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Highlight, QColor(0x88, 0x88, 0x88));
    return palette;
}

struct PaletteCase {
    std::string description;
    QPalette palette;
    friend void PrintTo(const PaletteCase& colours, std::ostream* out) {
        *out << colours.description;
    }
};

class SyntaxColourTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(SyntaxColourTest, EveryElementReadsWellAndLooksDifferent) {
    const QPalette& palette = GetParam().palette;
    const SyntaxStyles styles = syntaxStylesFor(palette);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        const QColor colour = styles[index].colour;
        const std::string name(syntaxElementName(static_cast<SyntaxElement>(index)));
        EXPECT_GE(contrastRatio(colour, base), minimumSyntaxContrast) << name;
        EXPECT_NE(colour.rgb(), text.rgb()) << name << " stands out from plain text";
        for (std::size_t other = index + 1; other < syntaxElementCount; ++other) {
            EXPECT_NE(colour.rgb(), styles[other].colour.rgb())
                << name << " and " << syntaxElementName(static_cast<SyntaxElement>(other))
                << " look alike";
        }
    }
    const auto styleOf = [&styles](SyntaxElement element) {
        return styles[static_cast<std::size_t>(element)];
    };
    EXPECT_TRUE(styleOf(SyntaxElement::Keyword).bold);
    EXPECT_TRUE(styleOf(SyntaxElement::Comment).italic);
    EXPECT_FALSE(styleOf(SyntaxElement::String).bold);
}

INSTANTIATE_TEST_SUITE_P(Palettes, SyntaxColourTest,
                         ::testing::Values(PaletteCase{"Light", lightPalette()},
                                           PaletteCase{"Dark", darkPalette()},
                                           PaletteCase{"GreyLink", greyPalette()}),
                         [](const auto& info) { return info.param.description; });

TEST(SyntaxColours, FollowThePalette) {
    const SyntaxStyles light = syntaxStylesFor(lightPalette());
    const SyntaxStyles dark = syntaxStylesFor(darkPalette());
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        EXPECT_NE(light[index].colour.rgb(), dark[index].colour.rgb())
            << syntaxElementName(static_cast<SyntaxElement>(index));
        // Light text on a dark base wants lighter colours, and the other way round.
        EXPECT_GT(dark[index].colour.lightnessF(), light[index].colour.lightnessF())
            << syntaxElementName(static_cast<SyntaxElement>(index));
    }
}

} // namespace
} // namespace sourcepane
