// Tests of syntax highlighting: spans by language, state across lines, fallbacks; the pane's
// colours and the contrast they keep.
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/Languages.h"
#include "sourcepane/syntax/PanePalette.h"

#include <QPalette>

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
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
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Lt;

// Root of the fixture data that the fallback tests load in place of the library's own. The macro
// is wrapped in a std::string because two plain character arrays cannot be joined with +.
std::string brokenDataDirectory() {
    return std::string(PALIMBO_FIXTURES) + "/panes/syntax";
}

// The spans tests hand over a bare name and create no file, so the language here follows from the
// name and the library's own data directory.
std::unique_ptr<SyntaxHighlighter> highlighterFor(const std::string& fileName) {
    return SyntaxHighlighter::forFileName(fileName, defaultSyntaxDataDirectory());
}

// A span as the text it covers and the element's name, so a wrong column shows as wrong text.
using NamedRun = std::pair<std::string, std::string>;

// The line must be the same one that gave the spans, since start and length index into it. Text
// that no span covers leaves no run, and the covered text comes back as UTF-8, which is why
// expected strings spell wide characters as UTF-8 bytes.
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
    // Doubles as the test's name through the generator lambda, so it must be unique in the suite
    // and made of letters, digits or underscores, as GoogleTest demands.
    std::string description;
    std::string fileName;
    std::vector<QString> lines;
    // One inner list for each entry of lines, with runs in column order; the comparison is exact,
    // so an extra or missing run fails the case.
    std::vector<std::vector<NamedRun>> runs; // of each line
    // GoogleTest finds this through argument-dependent lookup and prints the description in
    // failures instead of the whole structure.
    friend void PrintTo(const SpanCase& spans, std::ostream* out) { *out << spans.description; }
};

class SyntaxSpanTest : public ::testing::TestWithParam<SpanCase> {};

// Compares all lines of a case at once. The isPlain check comes first and does not stop the test,
// so a language that failed to load is reported as such beside the span mismatch it causes.
TEST_P(SyntaxSpanTest, RecordsEachElementAtItsColumns) {
    const SpanCase& spans = GetParam();
    const auto highlighter = highlighterFor(spans.fileName);
    EXPECT_FALSE(highlighter->isPlain());
    EXPECT_EQ(highlightAll(*highlighter, spans.lines), spans.runs);
}

// Operators, semicolons and plain identifiers are expected to give no run: in the first case x and
// = are absent, and the 42 inside the comment is part of the comment while the later one is a
// number. In the wide-character case the comment takes 9 units (3 + 1 for the accented letter + 2
// for the emoji + 3) and 8 spaces follow, so return starts at column 17; counted in UTF-8 bytes it
// would be 20, and the run would show the wrong text.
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
    // Called for the state it leaves behind; the spans are not looked at.
    highlighter->highlightLine("/* never closed");
    // Without this call the next line would still lie inside the open comment and come back as one
    // comment run.
    highlighter->restart();
    const QString line = "return 0;";
    EXPECT_THAT(runsOf(line, highlighter->highlightLine(line)),
                ElementsAre(NamedRun{"return", "keyword"}, NamedRun{"0", "number"}));
}

TEST(SyntaxSpans, AnOverlongLineIsPlainAndTheStateGoesOnPastIt) {
    const auto highlighter = highlighterFor("a.c");
    // Opens a comment before the long line, so that there is state which the long line could lose.
    highlighter->highlightLine("/* a comment opens");
    // An x is one byte in UTF-8, so the character count equals the byte count and the line is
    // exactly one byte over the limit.
    const QString overlong(static_cast<qsizetype>(longestHighlightedLineBytes) + 1, 'x');
    // A line of ordinary length here would give a comment span, because the comment is still open;
    // the empty result shows that the length decided.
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

// The sample line has a keyword, a type, a number and a comment in C, so empty spans show that no
// language was applied rather than that there was nothing to colour. The empty languageFile is how
// a plain highlighter reports itself.
TEST_P(PlainSyntaxTest, GivesNoSpans) {
    const PlainCase& plain = GetParam();
    const std::string directory =
        plain.dataDirectory.empty() ? defaultSyntaxDataDirectory() : plain.dataDirectory;
    const auto highlighter = SyntaxHighlighter::forFileName(plain.fileName, directory);
    EXPECT_TRUE(highlighter->isPlain());
    EXPECT_EQ(highlighter->languageFile(), "");
    EXPECT_THAT(highlighter->highlightLine("int main(void) { return 0; } /* x */"), IsEmpty());
}

// The first four cases use the library's own data and stay plain because of the file's name; in
// code.c/quicksort the extension belongs to the folder and must not count. The last three use the
// fixtures and stay plain because of the data, which must end in a plain highlighter and not in an
// exception.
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
    // Asks for the same file name first with the fixture data and then with the library's own, in
    // one process, so a failure under one directory must not be remembered for the other. The
    // assertion is fatal because the rest proves nothing unless the first load failed.
    ASSERT_TRUE(SyntaxHighlighter::forFileName("quicksort.c", brokenDataDirectory())->isPlain());
    const auto highlighter = highlighterFor("quicksort.c");
    EXPECT_EQ(highlighter->languageFile(), "c.lang");
    // Start 0 and length 6 cover "return"; the semicolon gets no span.
    EXPECT_THAT(highlighter->highlightLine("return;"),
                ElementsAre(SyntaxSpan{0, 6, SyntaxElement::Keyword}));
}

// --- Languages ---------------------------------------------------------------------------------

// Which language a file gets: by its name through the map, by Palimbo's own mappings where the map
// has none, or as its EditorConfig's palimbo_language chooses, which a wrong value cannot turn
// into a path.
struct LanguageCase {
    const char* title;
    // Created inside a temporary folder, so that the .editorconfig written beside it applies.
    std::string fileName;
    std::string editorConfig; // after "root = true"
    std::string languageFile; // "" for plain
    // The temporary folder's path is not known when the table is written, so the test puts it in
    // front.
    std::string warning;      // after the file's path
};

// A free function in the struct's own namespace, where GoogleTest's argument-dependent lookup
// finds it.
void PrintTo(const LanguageCase& language, std::ostream* out) {
    *out << language.title;
}

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Three routes must agree on one file: languageFor, languageWarningFor and the highlighter itself.
// A refused choice falls back to the name, so with ../java a .c file would still get c.lang, while
// the a.swift of that case has no mapping and ends up plain, with a warning.
TEST_P(LanguageTest, ComesFromTheNameOrTheAuthorsChoice) {
    const LanguageCase& language = GetParam();
    const testsupport::TemporaryFolder folder("languages");
    // "root = true" stops the search for settings at this folder, so an .editorconfig further up
    // the machine's temporary path cannot change the result. The stream is a temporary that closes
    // at the end of the statement, so the text is on disk before languageFor reads it.
    std::ofstream(folder / ".editorconfig") << "root = true\n" << language.editorConfig;
    const std::string path = (folder / language.fileName).string();
    std::ofstream(path) << "x\n";
    const LanguageChoice choice = languageFor(path, defaultSyntaxDataDirectory());
    EXPECT_EQ(choice.languageFile, language.languageFile);
    // With no warning expected the whole string must be empty, without even the path.
    EXPECT_EQ(choice.warning, language.warning.empty() ? "" : path + language.warning);
    // This call takes no data directory, yet must give the same text as the choice made with the
    // default one.
    EXPECT_EQ(languageWarningFor(path), choice.warning);
    const auto highlighter = SyntaxHighlighter::forFileName(path, defaultSyntaxDataDirectory());
    EXPECT_EQ(highlighter->languageFile(), language.languageFile);
}

// Common end of the three expected warnings, line break included. A full one reads: path, ":
// warning: palimbo_language = typescript", then this. The value is quoted as written except for
// control bytes: the single escape byte in x\x1b[2J is expected as the four characters \x1b, so a
// warning cannot drive the terminal it is printed on.
const std::string wrongLanguage =
    " in .editorconfig names no language; its colours go by its name\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, LanguageTest, ::testing::Values(
    LanguageCase{"ByTheMap", "a.c", "", "c.lang", ""},
    LanguageCase{"TypeScriptAsJavaScript", "a.ts", "", "javascript.lang", ""},
    LanguageCase{"TypeScriptWithMarkupAsJavaScript", "a.tsx", "", "javascript.lang", ""},
    LanguageCase{"KotlinAsJava", "a.kt", "", "java.lang", ""},
    LanguageCase{"KotlinScriptAsJava", "build.gradle.kts", "", "java.lang", ""},
    LanguageCase{"DartAsJava", "a.dart", "", "java.lang", ""},
    LanguageCase{"SwiftStaysPlain", "a.swift", "", "", ""},
    LanguageCase{"JuliaStaysPlain", "a.jl", "", "", ""},
    LanguageCase{"ChosenByItsLanguageFilesName", "a.swift", "[*.swift]\npalimbo_language = java\n",
                 "java.lang", ""},
    LanguageCase{"ChosenByANameOfTheMap", "a.jl", "[*.jl]\npalimbo_language = py\n",
                 "python.lang", ""},
    LanguageCase{"TheChoiceWinsOverTheName", "a.ts", "[*.ts]\npalimbo_language = python\n",
                 "python.lang", ""},
    LanguageCase{"AnotherFilesChoiceIsNotTaken", "a.c", "[*.ts]\npalimbo_language = python\n",
                 "c.lang", ""},
    LanguageCase{"ANameThereIsNoLanguageOf", "a.c", "[*]\npalimbo_language = typescript\n",
                 "c.lang", ": warning: palimbo_language = typescript" + wrongLanguage},
    LanguageCase{"APathIsNoLanguage", "a.swift", "[*]\npalimbo_language = ../java\n",
                 "", ": warning: palimbo_language = ../java" + wrongLanguage},
    LanguageCase{"ControlBytesAreWrittenPrintable", "a.c", "[*]\npalimbo_language = x\x1b[2J\n",
                 "c.lang", ": warning: palimbo_language = x\\x1b[2J" + wrongLanguage}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

TEST(Languages, TypeScriptIsColouredAsJavaScriptIs) {
    const auto highlighter = highlighterFor("sort.ts");
    // The line is written twice, once to be highlighted and once to cut the runs from; both copies
    // must stay identical or the columns point at other text.
    EXPECT_THAT(runsOf("const x = 1; // c", highlighter->highlightLine("const x = 1; // c")),
                ElementsAre(NamedRun{"const", "keyword"}, NamedRun{"1", "number"},
                            NamedRun{"// c", "comment"}));
}

TEST(Languages, TheListHoldsTheMapsMappingsAndPalimbosOwnSortedByLanguage) {
    const std::vector<LanguageMapping> mappings = languageMappings(defaultSyntaxDataDirectory());
    // Checks one mapping from the language map and two of Palimbo's own, with their origin, so a
    // mapping that arrives from the wrong source fails too.
    EXPECT_THAT(mappings,
                ::testing::Contains(LanguageMapping{"c", "c.lang", MappingOrigin::LanguageMap}));
    EXPECT_THAT(mappings, ::testing::Contains(
                              LanguageMapping{"tsx", "javascript.lang", MappingOrigin::Palimbo}));
    EXPECT_THAT(mappings,
                ::testing::Contains(LanguageMapping{"dart", "java.lang", MappingOrigin::Palimbo}));
    // A name mapped to nohilite.lang would be listed as a language while giving no colours, so
    // such entries must be left out of the list.
    for (const LanguageMapping& mapping : mappings) {
        EXPECT_NE(mapping.languageFile, "nohilite.lang") << mapping.name << " colours nothing";
    }
    // Sorted by language file first and by name within it: dart with java.lang comes before tsx
    // with javascript.lang, because '.' sorts before 's' after the shared "java".
    EXPECT_TRUE(
        std::is_sorted(mappings.begin(), mappings.end(), [](const auto& left, const auto& right) {
            return std::tie(left.languageFile, left.name) <
                   std::tie(right.languageFile, right.name);
        }));
    // The count is pinned, so adding or dropping a built-in mapping means changing this figure as
    // well.
    EXPECT_EQ(builtInLanguageMappings().size(), 5u);
}

// --- Colours -----------------------------------------------------------------------------------

// A desktop whose link colour is grey and whose base is a dull mid-dark grey.
QPalette greyPalette() {
    // The constructor derives the remaining roles from this one colour; the setters after it
    // replace those that matter here. With equal red, green and blue throughout, the palette
    // offers no hue from which to tell the elements apart.
    QPalette palette(QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Base, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Link, QColor(0x90, 0x90, 0x90));
    // About 2.3:1 on the base, well under the 4.50:1 asked of the bar, so the contrast test sees
    // this colour adjusted.
    palette.setColor(QPalette::Highlight, QColor(0x88, 0x88, 0x88));
    return palette;
}

// Serves both the syntax colour suite and the contrast suite; the description is the test's name
// and, in the latter, also the label given to contrastShortfalls.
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
    const SyntaxStyles styles = paneColoursFor(palette).syntax;
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // The index serves both as position in the styles array and, cast, as the element's value, so
    // the enumerators must run from 0 without gaps.
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        const QColor colour = styles[index].colour;
        const std::string name(syntaxElementName(static_cast<SyntaxElement>(index)));
        EXPECT_GE(contrastRatio(colour, base), minimumSyntaxContrast) << name;
        EXPECT_NE(colour.rgb(), text.rgb()) << name << " stands out from plain text";
        // Starting at index + 1 compares each pair once and no colour with itself. The comparison
        // uses rgb(), so two colours that differ by less than one 8-bit step count as alike.
        for (std::size_t other = index + 1; other < syntaxElementCount; ++other) {
            EXPECT_NE(colour.rgb(), styles[other].colour.rgb())
                << name << " and " << syntaxElementName(static_cast<SyntaxElement>(other))
                << " look alike";
        }
    }
    // Looks up a style by element, with the same value-to-index rule as the loop above.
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

// --- Contrast ----------------------------------------------------------------------------------

QPalette paletteOf(QColor base, QColor text, QColor highlight, QColor highlightedText,
                   QColor link = QColor(0x80, 0x80, 0x80)) {
    // The base also serves as the button colour from which QPalette derives the roles not set
    // below, so the setters have to come after the constructor.
    QPalette palette(base);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::Link, link);
    return palette;
}

// qt6ct's "darker" scheme, the dark palette the README suggests: a bar of 1.6:1 on its base.
QPalette darkerSchemePalette() {
    // White text on this base is near 10.9:1 while the bar is at 1.59:1, so the scheme exercises
    // the bar's adjustment without touching the text.
    return paletteOf(QColor(0x3d, 0x3d, 0x3d), Qt::white, QColor(0x12, 0x60, 0x8a),
                     QColor(0xf9, 0xf9, 0xf9), QColor(0x09, 0x86, 0xd3));
}

// The ratio of two colours as a pane draws them: whole 8-bit channels.
double drawnContrast(const QColor& first, const QColor& second) {
    // QColor holds 16 bits a channel, and rgb() brings them down to 8. A computed colour can meet
    // a limit before that rounding and miss it after, so the limits are checked on the rounded
    // values. The round trip also makes both colours opaque.
    return contrastRatio(QColor::fromRgb(first.rgb()), QColor::fromRgb(second.rgb()));
}

TEST(ContrastRatio, FollowsTheWcagFormula) {
    struct Pair {
        QColor first;
        QColor second;
        double ratio;
    };
    // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance: black and white
    // give 1.05 / 0.05 = 21, and equal colours give 1. The two greys one step apart, 4.54 and
    // 4.48, lie on either side of 4.5.
    const Pair pairs[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54}, // the lightest grey that passes on white
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48}, // and the first that does not
        {QColor(0x30, 0x8c, 0xc6), Qt::white, 3.69}, // Qt's default highlight on white
        {QColor(0x12, 0x60, 0x8a), QColor(0x3d, 0x3d, 0x3d), 1.59},
    };
    for (const Pair& pair : pairs) {
        // The expected ratios are rounded to two decimals, hence a tolerance of half the last
        // place.
        EXPECT_NEAR(contrastRatio(pair.first, pair.second), pair.ratio, 0.005)
            << pair.first.name().toStdString() << " on " << pair.second.name().toStdString();
        // The order of the arguments must not matter, since callers pass text and background
        // either way round.
        EXPECT_DOUBLE_EQ(contrastRatio(pair.first, pair.second),
                         contrastRatio(pair.second, pair.first));
    }
}

class PaneContrastTest : public ::testing::TestWithParam<PaletteCase> {};

// The base is the fixed point and the other colours are moved against it. Each limit is checked on
// the colours as drawn, and at the end contrastShortfalls must reach the same verdict.
TEST_P(PaneContrastTest, EveryColourKeepsItsFigure) {
    const QPalette& palette = GetParam().palette;
    const PaneColours colours = paneColoursFor(palette);
    const QColor base = palette.color(QPalette::Base);
    EXPECT_EQ(colours.base.rgb(), base.rgb()) << "the pane keeps the palette's base";
    const double text = drawnContrast(colours.text, base);
    EXPECT_GE(text, minimumTextContrast);
    for (std::size_t index = 0; index < syntaxElementCount; ++index) {
        EXPECT_GE(drawnContrast(colours.syntax[index].colour, base), minimumSyntaxContrast)
            << syntaxElementName(static_cast<SyntaxElement>(index));
    }
    EXPECT_GE(drawnContrast(colours.highlight, base), minimumHighlightBarContrast);
    // Measured against the adjusted bar and not the palette's own, because moving the bar can make
    // the palette's highlighted text unreadable.
    EXPECT_GE(drawnContrast(colours.highlightedText, colours.highlight),
              minimumTextOnHighlightContrast);
    const double dimmed = drawnContrast(colours.dimmedText, base);
    EXPECT_GE(dimmed, minimumDimmedTextContrast);
    // Dimmed text is held from both sides: above its own minimum, yet under four fifths of the
    // text's ratio. With text at 21:1 it must stay below 16.8:1.
    EXPECT_THAT(dimmed, Lt(text * 0.8)) << "dimmed text reads plainly fainter";
    EXPECT_THAT(contrastShortfalls(colours, GetParam().description), IsEmpty());
}

// The later palettes are hard on purpose of the limits: on the middle grey, white reaches 3.95:1
// and black 5.32:1, so there is little room on either side; the faint text on white starts near
// 2.3:1 and its bar near 1.4:1; with all black, everything starts at 1:1 and has to be lifted off
// the base.
INSTANTIATE_TEST_SUITE_P(
    Palettes, PaneContrastTest,
    ::testing::Values(
        PaletteCase{"Light", lightPalette()}, PaletteCase{"Dark", darkPalette()},
        PaletteCase{"DarkerScheme", darkerSchemePalette()}, PaletteCase{"GreyLink", greyPalette()},
        PaletteCase{"MiddleGrey", paletteOf(QColor(0x80, 0x80, 0x80), Qt::white,
                                            QColor(0x88, 0x88, 0x88), Qt::white)},
        PaletteCase{"FaintOnWhite", paletteOf(Qt::white, QColor(0xaa, 0xaa, 0xaa),
                                              QColor(0xdd, 0xdd, 0xdd), QColor(0xee, 0xee, 0xee))},
        PaletteCase{"AllBlack", paletteOf(Qt::black, Qt::black, Qt::black, Qt::black)}),
    [](const auto& info) { return info.param.description; });

TEST(PaneContrast, MovesOnlyTheColoursThatFallShort) {
    const PaneColours light = paneColoursFor(lightPalette());
    // Black on white is already 21:1, so it must come back unchanged.
    EXPECT_EQ(light.text.rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(light.highlightedText.rgb(), QColor(Qt::white).rgb())
        << "white text stays, on a deeper blue";
    // The palette's blue is 3.69:1 on white. Darkening it raises the contrast with the white base
    // and with the white text on the bar together, so the text need not change.
    EXPECT_LT(light.highlight.lightnessF(), QColor(0x30, 0x8c, 0xc6).lightnessF());

    const PaneColours darker = paneColoursFor(darkerSchemePalette());
    EXPECT_EQ(darker.text.rgb(), QColor(Qt::white).rgb());
    EXPECT_GT(darker.highlight.lightnessF(), QColor(0x12, 0x60, 0x8a).lightnessF())
        << "a dark base takes a lighter bar";
    // To reach 4.5:1 on this base the bar needs a luminance of about 0.385. White on such a bar
    // gets at most 2.4:1 while black gets about 8.7:1, so the text has to change sides.
    EXPECT_EQ(darker.highlightedText.rgb(), QColor(Qt::black).rgb())
        << "and the text, which cannot stay light on it, black";
}

TEST(PaneContrast, TheTestNamesWhatFallsShort) {
    // qt6ct's "darker" scheme as the palette gives it, unadjusted.
    PaneColours given = paneColoursFor(darkerSchemePalette());
    given.highlight = QColor(0x12, 0x60, 0x8a);
    given.highlightedText = QColor(0xf9, 0xf9, 0xf9);
    // Text in the base's own colour gives exactly 1.00:1.
    given.dimmedText = given.base;
    // The exact list also fixes the order, bar before dimmed text, and shows that the highlighted
    // text is not named: it stands at about 6.5:1 on the unadjusted bar.
    EXPECT_THAT(contrastShortfalls(given, "darker"),
                ElementsAre("darker: highlight bar 1.59:1 on the base, below 4.50:1",
                            "darker: dimmed text 1.00:1 on the base, below 3.00:1"));
    // The same colour for text and bar adds a third shortfall. The two earlier ones remain, hence
    // Contains instead of an exact list.
    given.highlightedText = given.highlight;
    EXPECT_THAT(contrastShortfalls(given, "darker"),
                ::testing::Contains(HasSubstr("highlighted text 1.00:1 on the highlight bar")));
}

// A bar that a monitor shows plainly but a projector washes out: the figure for the bar is the
// text's, so a bar just short of it is named, and one just past it is not.
TEST(PaneContrast, TheBarKeepsTheTextsFigure) {
    struct BarCase {
        QColor bar;
        double ratio; // on white
        bool named;
    };
    const BarCase cases[] = {
        {QColor(0x30, 0x8c, 0xc6), 3.69, true},  // Qt's default highlight
        {QColor(0x80, 0x80, 0x80), 3.95, true},  // a mid grey
        {QColor(0x77, 0x77, 0x77), 4.48, true},  // just short
        {QColor(0x76, 0x76, 0x76), 4.54, false}, // just past
    };
    for (const BarCase& bar : cases) {
        // Built afresh for each bar, so one case's changes do not reach the next.
        PaneColours colours = paneColoursFor(lightPalette());
        colours.highlight = bar.bar;
        colours.highlightedText = Qt::black;
        // On a white base, black on the bar comes to 21 divided by the bar's own ratio: 5.69 for
        // the blue at 3.69, and 4.63 for the grey at 4.54. White takes over should black miss the
        // limit.
        if (contrastRatio(Qt::black, bar.bar) < minimumTextOnHighlightContrast) {
            colours.highlightedText = Qt::white;
        }
        const std::vector<std::string> shortfalls = contrastShortfalls(colours, "light");
        // Matches the start of the line, because a shortfall of the highlighted text also mentions
        // the highlight bar, further along.
        const bool named = std::any_of(shortfalls.begin(), shortfalls.end(), [](const auto& line) {
            return line.starts_with("light: highlight bar ");
        });
        // Confirms the ratio written in the table, and with it that the light palette's base is
        // white.
        EXPECT_NEAR(contrastRatio(bar.bar, colours.base), bar.ratio, 0.005);
        EXPECT_EQ(named, bar.named) << bar.bar.name().toStdString() << " on white";
    }
}

// Compares the two palettes element by element, so a colour fixed regardless of the palette would
// fail even if it met the contrast limit on both.
TEST(SyntaxColours, FollowThePalette) {
    const SyntaxStyles light = paneColoursFor(lightPalette()).syntax;
    const SyntaxStyles dark = paneColoursFor(darkPalette()).syntax;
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
