// The options answered before start-up (--help, --version) and the arguments that stay file names.
#include "src/CommandLine.h"
#include "src/KeyTable.h"

#include "Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace palimbo {
namespace {

// Checks how the command line is answered at three levels: RequestOf on bare argument lists,
// AnswerInformationRequest with argc, argv and a string stream, and the built program run as a
// child process. The child's output is compared with HelpText and VersionText called in this
// process, so the program and the direct tests are held to the same text. In between, the key
// table is compared with the help, the README and the manual page, the last two read from the
// source tree when the test runs. The usage line serves twice: as the head of the help and as the
// whole standard error of a run without arguments.
const std::string usageLine = "usage: Palimbo filename1 [... filename4]\n";

std::string OpenError(const std::string& name) {
    return "Palimbo: Error trying to open file " + name + "\n";
}

// The views point at string literals, which outlive the test. The description becomes part of the
// test's name, so it must be unique in the suite and hold no blanks or dashes.
struct RequestCase {
    const char* description;
    std::vector<std::string_view> arguments;
    CommandLineRequest expected;
};

class RequestOfTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestOfTest, RecognisesOptionsOnlyAsTheSoleArgument) {
    EXPECT_EQ(RequestOf(GetParam().arguments), GetParam().expected);
}

// Most rows are near misses: a second argument, one dash, upper case, a trailing "=" or blank.
// They pin an exact, case-sensitive match of a sole argument; whatever else is given goes on to
// the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestOfTest,
    ::testing::Values(
        RequestCase{"NoArguments", {}, CommandLineRequest::RunProgram},
        RequestCase{"Help", {"--help"}, CommandLineRequest::ShowHelp},
        RequestCase{"Version", {"--version"}, CommandLineRequest::ShowVersion},
        RequestCase{"HelpBeforeAFile", {"--help", "a.c"}, CommandLineRequest::RunProgram},
        RequestCase{"HelpAfterAFile", {"a.c", "--help"}, CommandLineRequest::RunProgram},
        RequestCase{"VersionAndHelp", {"--version", "--help"}, CommandLineRequest::RunProgram},
        RequestCase{"DoubleDash", {"--"}, CommandLineRequest::RunProgram},
        RequestCase{"ShortHelp", {"-h"}, CommandLineRequest::RunProgram},
        RequestCase{"SingleDashHelp", {"-help"}, CommandLineRequest::RunProgram},
        RequestCase{"UpperCaseHelp", {"--HELP"}, CommandLineRequest::RunProgram},
        RequestCase{"HelpWithValue", {"--help="}, CommandLineRequest::RunProgram},
        RequestCase{"HelpWithTrailingBlank", {"--help "}, CommandLineRequest::RunProgram},
        RequestCase{"PathEndingInHelp", {"./--help"}, CommandLineRequest::RunProgram},
        RequestCase{"OneFile", {"a.c"}, CommandLineRequest::RunProgram}),
    [](const auto& info) { return std::string(info.param.description); });

TEST(HelpTextTest, BeginsWithTheUsageLineAndNamesTheKeysAndTheVariable) {
    const std::string help = HelpText();
    EXPECT_EQ(help.substr(0, usageLine.size()), usageLine);
    for (const char* expected :
         {"Space", "Page Down", "Page Up", "Backspace", "Home", "End", "Ctrl+R", "Ctrl+Q",
          "Ctrl+=", "PALIMBO", "Palimbo.plf", "--help", "--version", "step 3 of 7"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(help.back(), '\n');
    // It fits a terminal of 80 columns where it speaks of keys.
    std::istringstream lines(help.substr(0, help.find("Environment:")));
    // getline drops the newline, so a line may hold 80 bytes of text. Were the "Environment:"
    // heading absent, find would give npos and the whole help would be measured.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// `text` holds `key` as a word of its own: "[" in "`[`", not the "[" of "[... filename4]".
bool HoldsKey(const std::string& text, const std::string& key) {
    // "+" and "-" are not separators, so "Q" is not found inside "Ctrl+Q".
    const auto apart = [](char byte) {
        return std::string_view(" ,`*|()\n\"").find(byte) != std::string_view::npos;
    };
    // An occurrence inside a longer word does not end the search, which resumes one byte further
    // on. For "End" in "Ending, End", the match at 0 fails on the "i" after it; the one at 8
    // follows a blank and ends the text, so the result is true.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const bool startsApart = at == 0 || apart(text[at - 1]);
        const std::size_t end = at + key.size();
        const bool endsApart = end == text.size() || apart(text[end]);
        if (startsApart && endsApart) {
            return true;
        }
    }
    return false;
}

// A file that cannot be opened reads as an empty string; the caller then finds none of its
// markers.
std::string ReadSource(const std::string& relativePath) {
    std::ifstream stream(std::string(PALIMBO_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A row is the whole of its keys' binding: one without a run would bind keys that do nothing
// (or fail) wherever no button of the layout takes them.
TEST(KeyTableTest, EveryRowHasKeysHelpAndARun) {
    for (const KeyBinding& binding : KeyBindings()) {
        EXPECT_FALSE(binding.keys.empty()) << binding.help;
        EXPECT_FALSE(binding.help.empty()) << ShownKeys(binding);
        EXPECT_NE(binding.run, nullptr) << ShownKeys(binding);
    }
}

// The key table is the program's; the README's table of controls and the manual page's KEYS
// are written by hand and must not fall behind it.
TEST(KeyTableTest, EveryKeyIsInTheHelpTheReadmeAndTheManualPage) {
    const std::string help = HelpText();
    const std::string readme = ReadSource("README.md");
    // Only the table counts, so a key named elsewhere in the README does not satisfy the test. A
    // missing "| Control |" makes substr throw and fails the test; a missing end marker lets the
    // slice run to the end of the file.
    const std::string readmeTable =
        readme.substr(readme.find("| Control |"),
                      readme.find("**Where the walk stands.**") - readme.find("| Control |"));
    std::string manual = ReadSource("share/palimbo.1.in");
    manual = manual.substr(manual.find(".SH KEYS"),
                           manual.find(".SH ENVIRONMENT") - manual.find(".SH KEYS"));
    // roff writes a minus sign as "\-".
    for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-")) {
        // Erases only the backslash, turning "\-" into "-". A backslash is no separator for
        // HoldsKey, so a key with a minus sign would otherwise not be found.
        manual.erase(at, 1);
    }
    for (const KeyBinding& binding : KeyBindings()) {
        const std::string shown = ShownKeys(binding);
        // Splits the shown keys at ", ". For "Space, Page Down" (16 characters) the first comma is
        // at 5 and start becomes 7; then find gives npos, min makes it 16, and start becomes 18,
        // which ends the loop.
        for (std::size_t start = 0; start <= shown.size();) {
            const std::size_t comma = std::min(shown.find(", ", start), shown.size());
            const std::string key = shown.substr(start, comma - start);
            EXPECT_TRUE(HoldsKey(help, key)) << key << " is not in --help";
            EXPECT_TRUE(HoldsKey(readmeTable, key)) << key << " is not in the README's table";
            EXPECT_TRUE(HoldsKey(manual, key)) << key << " is not in the manual page's KEYS";
            start = comma + 2;
        }
    }
}

TEST(VersionTextTest, IsTheProgramNameAndTheProjectVersion) {
    EXPECT_EQ(VersionText(), std::string("palimbo ") + PALIMBO_PROJECT_VERSION + "\n");
}

TEST(AnswerInformationRequestTest, WritesTheAnswerOnlyForAnOption) {
    const char* help[] = {"palimbo", "--help"};
    std::ostringstream helpOutput;
    EXPECT_TRUE(AnswerInformationRequest(2, help, helpOutput));
    EXPECT_EQ(helpOutput.str(), HelpText());

    const char* version[] = {"palimbo", "--version"};
    std::ostringstream versionOutput;
    EXPECT_TRUE(AnswerInformationRequest(2, version, versionOutput));
    EXPECT_EQ(versionOutput.str(), VersionText());

    // The program name itself is never read as an option.
    const char* programNamedHelp[] = {"--help"};
    const char* twoArguments[] = {"palimbo", "--help", "a.c"};
    // Each case has its own argc, which therefore names the failing one. With argc 0 and a null
    // argv the call must still return false and write nothing.
    for (const auto& [argc, argv] : {std::pair<int, const char**>{1, programNamedHelp},
                                     std::pair<int, const char**>{3, twoArguments},
                                     std::pair<int, const char**>{0, nullptr}}) {
        std::ostringstream output;
        EXPECT_FALSE(AnswerInformationRequest(argc, argv, output)) << argc;
        EXPECT_EQ(output.str(), "");
    }
}

// The real program. The options must work where no display can be opened: with the xcb platform
// demanded and no DISPLAY, creating the application object would abort the program.
struct ProgramCase {
    const char* description;
    std::vector<std::string> arguments;
    testsupport::EnvironmentChanges environment;
    std::string standardOutput;
    std::string standardError;
};

// Taking away WAYLAND_DISPLAY as well leaves neither kind of display to connect to.
const testsupport::EnvironmentChanges noDisplay{
    {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
// For the rows that get past the options. Standard error is compared exactly, so Qt's logging is
// silenced, and PALIMBO is unset so that the tester's own value plays no part.
const testsupport::EnvironmentChanges offscreen{
    {"QT_QPA_PLATFORM", "offscreen"}, {"PALIMBO", std::nullopt}, {"QT_LOGGING_RULES", "*=false"}};

class ProgramOptionsTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramOptionsTest, AnswersOnStandardOutputOrTreatsTheArgumentsAsFiles) {
    const auto run =
        testsupport::runChild(PALIMBO_BINARY, GetParam().arguments, GetParam().environment);
    // The exit status means something only after a normal exit, so the test stops here otherwise
    // and shows what the child wrote.
    ASSERT_TRUE(run.exitedNormally) << run.standardError;
    // Zero is expected in every row, also where no source file was found.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, GetParam().standardOutput);
    EXPECT_EQ(run.standardError, GetParam().standardError);
}

// Beside a second argument "--help" is a file name like any other: one error line per argument, in
// the order given, then the line that no source files were found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOptionsTest,
    ::testing::Values(
        ProgramCase{"HelpWithoutDisplay", {"--help"}, noDisplay, HelpText(), ""},
        ProgramCase{"VersionWithoutDisplay", {"--version"}, noDisplay, VersionText(), ""},
        ProgramCase{"HelpAndAFileAreTwoFiles",
                    {"--help", "missing.c"},
                    offscreen,
                    "",
                    OpenError("--help") + OpenError("missing.c") +
                        "Palimbo: no source files found\n"},
        ProgramCase{"DoubleDashIsAFile",
                    {"--"},
                    offscreen,
                    "",
                    OpenError("--") + "Palimbo: no source files found\n"},
        ProgramCase{"NoArgumentsGiveTheUsageOnStandardError", {}, offscreen, "", usageLine}),
    [](const auto& info) { return std::string(info.param.description); });

} // namespace
} // namespace palimbo
