// palimbo-export as a user runs it, with no display: its answers, its messages and statuses,
// where the page goes, and a long procedure's page: its bytes as they have always been, and a
// helper process that dies failing the export.
#include "ExportedPageText.h"
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "export/WalkThroughPage.h"
#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/syntax/Highlighter.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::runChild;

// No display of any kind, so a test passes only if the program needs none.
const testsupport::EnvironmentChanges noDisplay = {{"DISPLAY", std::nullopt},
                                                   {"WAYLAND_DISPLAY", std::nullopt},
                                                   {"QT_QPA_PLATFORM", std::nullopt}};

// Spelled out here and not taken from the exporter's own constant, so a change to the program's
// wording fails these tests. It is the exact end of standard error after a usage error and the
// beginning of the help, line breaks and indentation included.
const std::string usageLine =
    "usage: palimbo-export [-o OUT.html] [--title TEXT] [--notes]\n"
    "                      FILE1 [FILE2 [FILE3 [FILE4]]]\n"
    "       palimbo-export --check [--strict] FILE1 [FILE2 [FILE3 [FILE4]]]\n";

// Runs the built exporter with the display variables changed as above and runChild's default limit
// of 60 seconds. An exporter that hangs is killed then and comes back with exitedNormally false.
testsupport::ChildRun exportWith(const std::vector<std::string>& arguments) {
    return runChild(PALIMBO_EXPORT_BINARY, arguments, noDisplay);
}

// Replaces a file already there. The stream is a temporary, closed at the end of the statement, so
// a child started on the next line finds the whole text on disk. Binary mode keeps the bytes as
// given.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The file's bytes unchanged. A file that cannot be opened reads as an empty string, so comparing
// with expected contents also fails when the file is gone.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names directly inside the folder, subfolders and dot files included but not what the
// subfolders hold. A temporary file left behind by the exporter therefore shows up as an extra
// name.
std::vector<std::string> folderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order; sorting lets the result be compared with a list
    // written in alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
    // Only the part that differs between rows: without the program's name in front and without the
    // usage text that follows.
    std::string problem;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& usage) {
    return out << usage.what;
}

class ExportUsageTest : public testing::TestWithParam<UsageCase> {};

// Status 2 belongs to a wrong command line; files that cannot be read or written give 1 in the
// tests further down. Standard error is compared whole, so an extra line fails as well, and
// standard output must stay empty because that is where a page would go.
TEST_P(ExportUsageTest, SaysWhatIsWrongThenTheUsageLineAndExits2) {
    const testsupport::ChildRun run = exportWith(GetParam().arguments);
    // The status means something only for a child that ended by itself, so a killed one stops the
    // test here.
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.standardError, "palimbo-export: " + GetParam().problem + "\n" + usageLine);
    EXPECT_EQ(run.standardOutput, "");
}

// In the row with control bytes the argument holds the single byte 0x1b, while the expected
// message holds a backslash followed by x1b, four printable characters. The terminal that shows
// the message thus never receives the escape byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportUsageTest,
    testing::Values(
        UsageCase{"no file", {}, "no file given"},
        UsageCase{"five files", {"a", "b", "c", "d", "e"}, "more than 4 files given"},
        UsageCase{"an unknown option", {"a.c", "--tilte", "x"}, "unknown option --tilte"},
        UsageCase{"an option with control bytes", {"-\x1b[2J"}, "unknown option -\\x1b[2J"},
        UsageCase{"-o without its file", {"a.c", "-o"}, "-o needs a value"},
        UsageCase{"--strict alone", {"--strict", "a.c"}, "--strict needs --check"},
        UsageCase{"a check with a page to write",
                  {"--check", "a.c", "-o", "q.html"},
                  "--check writes no page, so takes no -o"}));

// The help is asked for after a file name that is never opened, which shows that --help wins over
// an export wherever it stands.
TEST(ExportProgramTest, AnswersHelpAndVersionOnStandardOutput) {
    const testsupport::ChildRun help = exportWith({"a.c", "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.standardOutput.starts_with(usageLine)) << help.standardOutput;
    EXPECT_EQ(help.standardError, "");
    const testsupport::ChildRun version = exportWith({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // The version macro is a string literal, joined to its neighbours when compiled, so the whole
    // line is compared with the version the tests were built with.
    EXPECT_EQ(version.standardOutput, "palimbo-export " PALIMBO_PROJECT_VERSION "\n");
}

// Gives one path that does not exist and one that is a folder. Each gets its own message in
// command-line order, then one line says that nothing is left to export.
TEST(ExportProgramTest, NoReadableFileIsAFailure) {
    testsupport::TemporaryFolder folder("export");
    const std::string missing = (folder / "missing.c").string();
    const testsupport::ChildRun run =
        exportWith({"-o", (folder / "q.html").string(), missing, folder.path().string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "palimbo-export: Error trying to open file " + missing +
                                     "\npalimbo-export: Error trying to open file " +
                                     folder.path().string() +
                                     "\npalimbo-export: no source files found\n");
    // The output named with -o lies in this folder, so an empty listing shows that neither the
    // page nor a temporary file was made.
    EXPECT_EQ(folderContents(folder.path()), std::vector<std::string>{});
}

TEST(ExportProgramTest, LeavesOutWhatCannotBeReadAndSaysWhatIsWrongInTheRest) {
    testsupport::TemporaryFolder folder("export");
    writeFile(folder / "a.c", "int x; // @1\n/* @proc P */\nint y; // @1\n");
    // The three escaped bytes are U+202E in UTF-8, a bidirectional control character. The space
    // after them also ends the last escape: a hexadecimal digit written there would be read as
    // part of it.
    writeFile(folder / "b.c", "/* @proc P */\nint \xe2\x80\xae z; // @1\n");
    const std::string page = (folder / "q.html").string();
    const testsupport::ChildRun run =
        exportWith({(folder / "a.c").string(), (folder / "gone.c").string(), "-o", page,
                    (folder / "b.c").string()});
    // One unreadable file among three does not fail the export as long as others can be shown.
    EXPECT_EQ(run.exitStatus, 0);
    const std::string a = (folder / "a.c").string();
    const std::string b = (folder / "b.c").string();
    // The messages keep the order of the command line: a.c, then the missing file, then b.c,
    // although -o stands between them.
    EXPECT_EQ(run.standardError, a + ":1: region tag @1 outside any procedure; ignored\n" +
                                     "palimbo-export: Error trying to open file " +
                                     (folder / "gone.c").string() + "\n" + b +
                                     ":2: holds bidirectional control characters\n");
    const std::string html = readFile(page);
    // The page's data lists just the two files that were read, under the paths as typed; the
    // missing one takes no place in the list.
    EXPECT_NE(html.find("\"files\":[\"" + a + "\",\"" + b + "\"]"), std::string::npos);
}

// Each file's tabs stop where its EditorConfig says, as in its pane: here 4 for one file and, with
// nothing said for the other, 8.
TEST(ExportProgramTest, EachFilesTabsFollowItsEditorConfig) {
    // Both files have a tab before the name and one after it, so the second tab must stop at the
    // right column and not merely add a fixed number of spaces.
    testsupport::TemporaryFolder folder("export");
    std::filesystem::create_directory(folder / "four");
    std::filesystem::create_directory(folder / "eight");
    // Each a root of its own, so no .editorconfig above the temporary folder can reach in.
    writeFile(folder / "four" / ".editorconfig", "root = true\n[*.c]\ntab_width = 4\n");
    writeFile(folder / "eight" / ".editorconfig", "root = true\n");
    writeFile(folder / "four" / "a.c", "/* @proc P */\n\tx\t= 4; // @1\n");
    writeFile(folder / "eight" / "b.c", "/* @proc P */\n\ty\t= 8; // @1\n");
    const testsupport::ChildRun run =
        exportWith({(folder / "four" / "a.c").string(), (folder / "eight" / "b.c").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // With stops every 4 columns, x stands in column 4 (counted from 0) and the next tab fills 5
    // to 7, three spaces. The tag comment is not part of the shown line.
    EXPECT_TRUE(testsupport::showsCodeLine(run.standardOutput, "    x   = 4;"));
    // With stops every 8 columns, y stands in column 8 and the next tab fills 9 to 15, seven
    // spaces.
    EXPECT_TRUE(testsupport::showsCodeLine(run.standardOutput, "        y       = 8;"));
}

TEST(ExportProgramTest, WritesToStandardOutputWithoutOrWithADashForAFile) {
    testsupport::TemporaryFolder folder("export");
    // In a text file the marks stand bare in the line, with no comment signs around them as the C
    // files need.
    writeFile(folder / "a.txt", "@proc P\nx @1\n");
    const testsupport::ChildRun plain = exportWith({(folder / "a.txt").string()});
    const testsupport::ChildRun dash = exportWith({"-o", "-", (folder / "a.txt").string()});
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_TRUE(plain.standardOutput.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(plain.standardOutput.ends_with("</html>\n"));
    // The two runs must agree byte for byte, so nothing that changes from run to run, such as the
    // time, may enter the page.
    EXPECT_EQ(dash.standardOutput, plain.standardOutput);
    EXPECT_EQ(folderContents(folder.path()), std::vector<std::string>{"a.txt"});
}

TEST(ExportProgramTest, ReplacesTheOutputWholeAndReadableAsAnyNewFile) {
    testsupport::TemporaryFolder folder("export");
    writeFile(folder / "a.txt", "@proc P\nx @1\n");
    writeFile(folder / "q.html", "an older page");
    // The child inherits the umask. Fixing it at 022 makes the expected mode certain, as 0666
    // without the bits of 022 is 0644; the old mask is put back before any check can leave the
    // test.
    const mode_t oldMask = ::umask(022);
    const testsupport::ChildRun run =
        exportWith({(folder / "a.txt").string(), "-o", (folder / "q.html").string()});
    ::umask(oldMask);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_TRUE(readFile(folder / "q.html").starts_with("<!DOCTYPE html>"));
    struct stat status {};
    ASSERT_EQ(::stat((folder / "q.html").c_str(), &status), 0);
    // A file made by mkstemp has mode 0600, so a page written to such a file and renamed into
    // place would fail here unless its mode was changed first.
    EXPECT_EQ(status.st_mode & 0777, 0644U);
    // The page replaced the older one under the same name, with no backup and no temporary file
    // beside it.
    EXPECT_EQ(folderContents(folder.path()), (std::vector<std::string>{"a.txt", "q.html"}));
}

TEST(ExportProgramTest, AFailedWriteLeavesNothingBehind) {
    testsupport::TemporaryFolder folder("export");
    writeFile(folder / "a.txt", "@proc P\nx @1\n");
    std::filesystem::create_directory(folder / "taken");
    writeFile(folder / "taken" / "inside", "kept");
    // The two ways for the output to be impossible: its folder does not exist, or its name is
    // taken by a folder. The reasons are the system's own texts for these errors.
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {{(folder / "no" / "q.html").string(), "No such file or directory"},
                 {(folder / "taken").string(), "Is a directory"}};
    for (const auto& failure : cases) {
        const testsupport::ChildRun run =
            exportWith({(folder / "a.txt").string(), "-o", failure.output});
        EXPECT_EQ(run.exitStatus, 1) << failure.output;
        EXPECT_EQ(run.standardError,
                  "palimbo-export: cannot write " + failure.output + ": " + failure.reason + "\n");
    }
    // The missing folder "no" must not have been created on the way, and the folder "taken" must
    // still be there.
    EXPECT_EQ(folderContents(folder.path()), (std::vector<std::string>{"a.txt", "taken"}));
    // The file inside shows that the folder was not emptied or replaced to make room for the page.
    EXPECT_EQ(folderContents(folder / "taken"), std::vector<std::string>{"inside"});
}

// Memory that runs out while the page is being made (here a procedure of many lines, its index
// made after the file was read) is a failure like any other: said, the named file left as it
// was and no temporary file left beside it, never a crash. The address space is limited at
// several sizes, so that some runs fail before the page is begun and some while it is made.
TEST(ExportProgramTest, MemoryThatRunsOutLeavesTheOldPageAndNothingElse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The skip ends the test at once, before the large file is written.
    GTEST_SKIP() << "a sanitizer reserves more address space than any limit here leaves";
#endif
    testsupport::TemporaryFolder folder("export");
    // 30 << 20 is 31,457,280 empty lines: a file of only 30 MiB, but one with an entry to keep for
    // every line.
    writeFile(folder / "many.c", "/* @proc P */\n" + std::string(std::size_t{30} << 20, '\n'));
    const std::string output = (folder / "page.html").string();
    for (const int mebibytes : {150, 200, 250, 300}) {
        SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
        // Written anew for each limit, because a run that succeeded has replaced it with a page.
        writeFile(folder / "page.html", "the page before");
        // prlimit sets the limit on itself and then becomes the exporter, so the limit holds for
        // the exporter but not for the test. It is given in bytes: 150 MiB is 157286400.
        const testsupport::ChildRun run = testsupport::runChild(
            "/usr/bin/prlimit",
            {"--as=" + std::to_string(std::size_t(mebibytes) << 20), PALIMBO_EXPORT_BINARY,
             (folder / "many.c").string(), "-o", output});
        // A crash would end the child by a signal, which is what this line catches.
        ASSERT_TRUE(run.exitedNormally) << run.standardError;
        // Which limits are enough depends on the machine, so either outcome is accepted at each
        // size. What is not accepted is a mixture, such as success without a page or failure with
        // the old page changed.
        if (run.exitStatus == 0) {
            EXPECT_TRUE(readFile(folder / "page.html").starts_with("<!DOCTYPE html>"));
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_TRUE(run.standardError.starts_with("palimbo-export: ")) << run.standardError;
            EXPECT_EQ(readFile(folder / "page.html"), "the page before");
        }
        // Checked after success and failure alike: the source and the page, with no third file.
        EXPECT_EQ(folderContents(folder.path()), (std::vector<std::string>{"many.c", "page.html"}));
    }
}

// --- The check -------------------------------------------------------------------------------

// Files written into a fresh folder, checked there; "DIR/" in the expected output stands for the
// folder's path.
struct CheckCase {
    const char* what;
    // Empty contents mean that the file is not created, though its path is still passed; this is
    // how a row asks for a file that cannot be read.
    std::vector<std::pair<std::string, std::string>> files; // name, contents
    std::vector<std::string> extraArguments;                // before the files
    // The whole of standard output. A check writes its findings there, and not to standard error
    // as an export does.
    std::string output;
    // 1 when there is a complaint or an unreadable file, or a warning under --strict; otherwise 0,
    // even with warnings printed.
    int status = 0;
};

std::ostream& operator<<(std::ostream& out, const CheckCase& check) {
    return out << check.what;
}

// Goes on behind the text just put in, so a replacement that itself contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class ExportCheckTest : public testing::TestWithParam<CheckCase> {};

// Each row gets a folder of its own, and the expected text has its path filled in only here, since
// the path differs from run to run.
TEST_P(ExportCheckTest, PrintsWhatIsWrongOrOddAndFailsOnComplaints) {
    const CheckCase& check = GetParam();
    testsupport::TemporaryFolder folder("check");
    std::vector<std::string> arguments = {"--check"};
    // The options go between --check and the files, which keep the order of the row.
    arguments.insert(arguments.end(), check.extraArguments.begin(), check.extraArguments.end());
    for (const auto& [name, contents] : check.files) {
        if (!contents.empty()) {
            writeFile(folder / name, contents);
        }
        arguments.push_back((folder / name).string());
    }
    const testsupport::ChildRun run = exportWith(arguments);
    ASSERT_TRUE(run.exitedNormally);
    // An exact comparison, so the order of the findings counts too.
    EXPECT_EQ(run.standardOutput, replacedAll(check.output, "DIR/", folder.path().string() + "/"));
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitStatus, check.status);
    // As many entries as files were created means that the check wrote nothing into the folder.
    EXPECT_EQ(folderContents(folder.path()).size(),
              std::count_if(check.files.begin(), check.files.end(),
                            [](const auto& file) { return !file.second.empty(); }))
        << "no page written";
}

const std::string cleanC = "/* @proc P */\nx; // @1\ny; // @2 @caption 2 two\n";
// Also three lines, tagging the same regions 1 and 2 of P as the C text. Its note is for region 1
// and the C text's caption for region 2, so the pair gives no finding when checked together.
const std::string cleanPython = "# @proc P\nx  # @1 @note 1 range() stops before hi\ny  # @2\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ExportCheckTest, testing::Values(
    CheckCase{"CleanFilesPrintNothing", {{"a.c", cleanC}, {"b.py", cleanPython}}, {}, "", 0},
    CheckCase{"CleanFilesPassStrictToo", {{"a.c", cleanC}}, {"--strict"}, "", 0},
    CheckCase{"AComplaintFails",
              {{"a.c", "x; // @1\n/* @proc P */\ny; // @1\n"}}, {},
              "DIR/a.c:1: region tag @1 outside any procedure; ignored\n", 1},
    CheckCase{"AWarningAlonePasses",
              {{"a.c", "/* @proc P */\ny; // @1 @2.\n"}}, {},
              "DIR/a.c:2: warning: \"@2.\" is not a region tag (write \"@2\")\n", 0},
    CheckCase{"AWarningFailsWhenStrict",
              {{"a.c", "/* @proc P */\ny; // @1 @2.\n"}}, {"--strict"},
              "DIR/a.c:2: warning: \"@2.\" is not a region tag (write \"@2\")\n", 1},
    CheckCase{"AProcedureAFileLacksIsNamedAsTheProgramNamesIt",
              {{"a.c", cleanC + "/* @proc Q */\nz; // @1\n"}, {"b.py", cleanPython}}, {},
              "procedure annotation Q not in file DIR/b.py\n", 0},
    CheckCase{"NamesDifferingOnlyInCase",
              {{"a.c", "/* @proc Swap */\nx; // @1\n"}, {"b.py", "# @proc swap\nx  # @1\n"}}, {},
              "procedure annotation swap not in file DIR/a.c\n"
              "procedure annotation Swap not in file DIR/b.py\n"
              "warning: Swap (DIR/a.c) and swap (DIR/b.py) differ only in case\n", 0},
    CheckCase{"ACaptionOrNoteForARegionNoFileTags",
              {{"a.c", cleanC + "/* @caption 7 seven */\n"},
               {"b.py", cleanPython + "# @note 3 three\n# @caption 2 also two\n"}}, {},
              "DIR/a.c:4: warning: caption for region 7 of P, which no file tags\n"
              "DIR/b.py:4: warning: note for region 3 of P, which no file tags\n"
              "DIR/b.py:5: warning: caption for region 2 of P not shown: DIR/a.c:3 gives the "
              "one shown\n", 0},
    CheckCase{"LinesLeftOutAndNestedProcedures",
              {{"a.py", "def f():  # @proc F\n    # @hide\n    x = 1  # @1\n"
                        "    def g():  # @nested G\n        y  # @1\n    # @endproc\n"}}, {},
              "DIR/a.py:3: region tag @1 inside lines left out by @hide; ignored\n"
              "DIR/a.py:2: warning: @hide without @endhide leaves out the rest of procedure F "
              "(lines 2 to 6)\n", 1},
    CheckCase{"AFileThatCannotBeReadFails",
              {{"a.c", cleanC}, {"gone.c", ""}}, {},
              "palimbo-export: Error trying to open file DIR/gone.c\n", 1},
    CheckCase{"EachFileInCommandLineOrderThenWhatTheyGiveTogether",
              {{"b.py", "# @proc P\n# @Proc Q\nx  # @1\n"}, {"a.c", "int x; // @3\n" + cleanC}}, {},
              "DIR/b.py:2: warning: \"@Proc\" is not a mark (write \"@proc\")\n"
              "DIR/a.c:1: region tag @3 outside any procedure; ignored\n", 1}),
    [](const auto& info) { return std::string(info.param.what); });
// clang-format on

// --- A long procedure of varied code ----------------------------------------------------------

// `lines` lines of one procedure of C in which hardly a line repeats: names and numbers drawn
// from a fixed sequence, comments of several lines (so many parts of the lines begin inside
// one), strings with escapes, characters, preprocessor lines, a tag every twentieth line and now
// and then lines left out.
std::string variedProcedure(std::size_t lines) {
    // A fixed start, so the same numbers are drawn in every run. The digest below depends on each
    // of them: a draw added, removed or moved changes the text from there on, and the digest with
    // it.
    std::uint64_t seed = 12345;
    // Gives a number from 0 to count - 1, so the count must not be 0.
    const auto below = [&seed](std::uint64_t count) {
        // The product overflows on purpose of the method: unsigned arithmetic wraps modulo 2 to
        // the 64th, which is well defined.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the upper bits, because the lowest bits of such a generator repeat after a short
        // period.
        return (seed >> 33) % count;
    };
    // One of six words with a number from 0 to 499, such as node_37: 3000 different names, with
    // two draws for each call.
    const auto name = [&below] {
        static const char* const words[] = {"count", "total", "node", "left", "right", "key"};
        return std::string(words[below(6)]) + "_" + std::to_string(below(500));
    };
    std::string text = "int Long(int x) { /* @proc Long */\n";
    // How many lines of an open block comment are still to come, the closing one included; 0 when
    // no comment is open.
    std::size_t commentLeft = 0;
    for (std::size_t line = 1; line + 1 < lines; ++line) {
        std::string code;
        // Drawn even inside a comment, where it goes unused, so it must stay above the test for
        // the comment.
        const std::uint64_t kind = below(100);
        // An open comment goes before every other kind. With 3 lines left, two middle lines follow
        // and then the one that closes it. The middle lines hold a quoted text and a keyword,
        // which must still be coloured as comment.
        if (commentLeft > 0) {
            --commentLeft;
            code = commentLeft == 0 ? "     * the end */ " + name() + " = 1;"
                                    : "     * " + name() + " \"no string\" return 0x1f;";
        } else if (kind < 8) {
            // From 1 to 40 further lines; with 1, the very next line closes the comment.
            commentLeft = 1 + below(40);
            // Leaves the comment open at the end of the line on purpose, to be closed by the
            // branch above.
            code = "    /* opens " + name();
        } else if (kind < 10 && line + 8 < lines) {
            // The opening mark and the three hidden lines go straight into the text, while the
            // closing mark is left in code for the common append below. Too near the end of the
            // procedure, kinds 8 and 9 fall to the next branch and print a string instead.
            code = "    // @hide";
            text += code + "\n";
            for (int hidden = 0; hidden < 3; ++hidden, ++line) {
                text += "    " + name() + " = " + std::to_string(below(9999)) + ";\n";
            }
            code = "    // @endhide";
        } else if (kind < 20) {
            code = "    printf(\"" + name() + " %d \\\"q\\\"\\n\", " + name() + ");";
        } else if (kind < 25) {
            code = "#define " + name() + " (" + std::to_string(below(4096)) + "u << 2)";
        } else if (kind < 30) {
            code = "    " + name() + " = '" + (below(2) == 0 ? "\\n" : "z") + "'; // " + name();
        } else if (kind < 40) {
            code = "    if (" + name() + " <= " + std::to_string(below(99)) + ".5e-3) { return " +
                   name() + "; }";
        } else {
            code = "    " + name() + " += " + name() + "[" + std::to_string(below(64)) + "] * " +
                   std::to_string(below(100000)) + ";";
        }
        if (line % 20 == 10 && commentLeft == 0 && code.find('@') == std::string::npos) {
            code += " // @" + std::to_string(line / 20 % 9 + 1);
        }
        text += code + "\n";
    }
    return text + "} /* @endproc */\n";
}

// The part of text from the first `from`, itself included, up to but without the next `to`; empty
// when either is missing. For "[a]" with "[" and "]" it gives "[a". The result points into text,
// which must outlive it.
std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    const std::size_t start = text.find(from);
    if (start == std::string_view::npos) {
        return {};
    }
    // Searches behind the opening, so a closing text that also occurs within the opening is not
    // taken for the end.
    const std::size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string_view::npos ? 0 : end - start);
}

// The SHA-256 of what colouring writes into a page: its text's rows and its data block.
std::string colouredPartsDigest(std::string_view page) {
    // Only these two parts are hashed, so the page's other parts may change without touching the
    // digest. A renamed marker makes its part empty, which shows as a different digest.
    const std::string parts =
        std::string(between(page, "<div id=\"reading\">", "<div id=\"print-steps\">")) +
        std::string(between(page, "<script type=\"application/json\"", "</script>"));
    return QCryptographicHash::hash(QByteArray::fromStdString(parts), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Parsed as palimbo-export parses a file.
pageexport::ExportedFile exportedFile(const std::string& name, const std::string& text) {
    return {name, sourcepane::AnnotatedSource::parse(text, name, {})};
}

// The digest below holds for exactly this many lines; a change here needs a new digest.
constexpr std::size_t fixtureLines = 25000;

// What the exporter wrote for the fixture before its colouring went into parts, helper
// processes and a page written as it is made (the text's rows and the data block, hashed).
constexpr std::string_view digestAsEverWritten =
    "2135c569ae85d47409a0f3a490e4bab4a0cc0c636587a43f82d6dcc0da3f95e1";

// Makes the page of one text twice, by calling the page function in this process and by running
// the program, and holds both to the same digest. When just one of them differs, the message tells
// which.
TEST(LongExportTest, ThePageIsByteForByteWhatItWasThroughThreadsAndThroughHelperProcesses) {
    const std::string text = variedProcedure(fixtureLines);
    pageexport::PageSettings settings;
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    EXPECT_EQ(
        colouredPartsDigest(pageexport::walkThroughPage({exportedFile("long.c", text)}, settings)),
        digestAsEverWritten)
        << "through threads";
    testsupport::TemporaryFolder folder("long-export");
    writeFile(folder / "long.c", text);
    const testsupport::ChildRun run =
        runChild(PALIMBO_EXPORT_BINARY, {(folder / "long.c").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The page names the file as it was typed: here by its folder too.
    std::string page = run.standardOutput;
    // In this process the file was named long.c alone, but the program was given its full path.
    // The name is in the hashed parts, so the folder has to go before the digests can agree.
    const std::string folderPart = folder.path().string() + "/";
    // Erasing moves the rest of the page to the same position, so the search goes on from there
    // without a step forward.
    for (std::size_t at = page.find(folderPart); at != std::string::npos;
         at = page.find(folderPart, at)) {
        page.erase(at, folderPart.size());
    }
    EXPECT_EQ(colouredPartsDigest(page), digestAsEverWritten) << "through palimbo-export";
}

// The children of process `parent`, as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t parent) {
    // Linux keeps this list for each thread, and a process's first thread has the process's own
    // number. The children listed are therefore those started by the first thread; for this test
    // that covers the exporter, which the test's main thread starts.
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    std::vector<pid_t> children;
    // Reading stops at the end of the list. When the process is already gone the file does not
    // open, and the result is an empty list and no error.
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

TEST(LongExportTest, AHelperProcessKilledFailsTheExportAndLeavesTheOldPage) {
    if (sourcepane::helperThreads() < 2) {
        GTEST_SKIP() << "one core: the lines are coloured in the exporter itself";
    }
    testsupport::TemporaryFolder folder("long-export");
    // Three times the usual length keeps the helpers at work longer, which gives the thread below
    // time to find one. No digest is checked here, so the length is free.
    writeFile(folder / "long.c", variedProcedure(3 * fixtureLines));
    writeFile(folder / "page.html", "the page before");
    const std::string output = (folder / "page.html").string();
    // The exporter is this process's one child; its children are its helpers: the first one
    // seen is killed.
    std::atomic<bool> done{false};
    // Both flags are shared between the two threads, hence atomic: the main thread sets done, and
    // the other sets killed.
    std::atomic<bool> killed{false};
    // Has to run beside the export, because runChild does not return until the exporter has ended.
    std::thread killer([&done, &killed] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Ends on whichever comes first: the export is over, a helper was killed, or 60 seconds
        // have passed.
        while (!done && !killed && std::chrono::steady_clock::now() < deadline) {
            for (const pid_t exporter : childrenOf(::getpid())) {
                const std::vector<pid_t> helpers = childrenOf(exporter);
                // Counts as killed only when the signal could be sent; a helper that vanished
                // between the listing and the signal leaves killed false, and the search goes on.
                killed = !helpers.empty() && ::kill(helpers.front(), SIGKILL) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const testsupport::ChildRun run =
        runChild(PALIMBO_EXPORT_BINARY, {(folder / "long.c").string(), "-o", output});
    // Set and joined before the first check: an ASSERT that fails leaves the function, and
    // destroying a thread not yet joined would end the whole test program.
    done = true;
    killer.join();
    // Without a killed helper the export would simply succeed, and the checks below would report
    // the wrong cause.
    ASSERT_TRUE(killed) << "no helper process was seen";
    EXPECT_EQ(run.exitStatus, 1);
    // The exporter must name the signal that ended its helper, 9 being SIGKILL, and report it as a
    // failure to write the output.
    EXPECT_EQ(run.standardError, "palimbo-export: cannot write " + output +
                                     ": a helper process was killed by signal 9 (Killed)\n");
    EXPECT_EQ(readFile(folder / "page.html"), "the page before");
    // Two entries are the source and the old page; a half-written page under a temporary name
    // would make three.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2U) << "no temporary file is left";
}

} // namespace
