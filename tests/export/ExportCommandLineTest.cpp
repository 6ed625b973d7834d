// palimbo-export's command line: options anywhere, the answers, and every usage error.
#include "export/ExportCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using pageexport::ExportRequest;

// One row of the table: a command line and what reading it must give. The rows fill the members by
// position, so one that expects a problem must first write {} for the files and the output and ""
// for the title, while a row such as --version stops after the request and takes the defaults.
struct CommandCase {
    const char* what;
    std::vector<std::string_view> arguments;
    ExportRequest request;
    std::vector<std::string> files = {};
    // Unset when no -o was given, which is not the same as "-": the row that names standard output
    // expects the dash itself to be handed on.
    std::optional<std::string> output = std::nullopt;
    std::string title = "";
    // Compared in every row, so a command line that is accepted must leave it empty.
    std::string problem = "";
    pageexport::PageNotes notes = pageexport::PageNotes::LeftOut;
};

// GoogleTest prints a failing row through this operator; without it the message would show the raw
// bytes of the struct in place of the row's description.
std::ostream& operator<<(std::ostream& out, const CommandCase& command) {
    return out << command.what;
}

class ExportCommandLineTest : public testing::TestWithParam<CommandCase> {};

// Runs once for each row of the table below.
TEST_P(ExportCommandLineTest, ReadsAsIntended) {
    const CommandCase& expected = GetParam();
    const pageexport::ExportCommand command = pageexport::readExportCommandLine(expected.arguments);
    EXPECT_EQ(command.request, expected.request);
    EXPECT_EQ(command.problem, expected.problem);
    // A row for help, version or a usage error says nothing about files, output, title or notes.
    // The "--help anywhere" row, for one, passes a.c but lists no files, so these four are
    // compared only when a page is to be written.
    if (expected.request == ExportRequest::Export) {
        EXPECT_EQ(command.files, expected.files);
        EXPECT_EQ(command.output, expected.output);
        EXPECT_EQ(command.title, expected.title);
        EXPECT_EQ(command.notes, expected.notes);
    }
}

// No name generator is given, so GoogleTest numbers the cases
// (Table/ExportCommandLineTest.ReadsAsIntended/0 and on). A row put in the middle renumbers those
// after it; the description in a failure's message is what identifies a row.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportCommandLineTest,
    testing::Values(
        CommandCase{"one file", {"a.c"}, ExportRequest::Export, {"a.c"}},
        CommandCase{"options anywhere",
                    {"a.c", "-o", "q.html", "b.py", "--title", "T", "c.txt", "d.pas"},
                    ExportRequest::Export,
                    {"a.c", "b.py", "c.txt", "d.pas"},
                    "q.html",
                    "T"},
        CommandCase{
            "standard output named", {"-o", "-", "a.c"}, ExportRequest::Export, {"a.c"}, "-"},
        CommandCase{"a lone dash is a file", {"-"}, ExportRequest::Export, {"-"}},
        CommandCase{"after -- every argument is a file",
                    {"--", "-o", "--help"},
                    ExportRequest::Export,
                    {"-o", "--help"}},
        CommandCase{"an empty title", {"--title", "", "a.c"}, ExportRequest::Export, {"a.c"}},
        CommandCase{"the notes shown, the flag given twice",
                    {"--notes", "a.c", "--notes"},
                    ExportRequest::Export,
                    {"a.c"},
                    {},
                    "",
                    "",
                    pageexport::PageNotes::Shown},
        CommandCase{"--notes with --check",
                    {"--check", "--notes", "a.c"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "--check writes no page, so takes no --notes"},
        CommandCase{"--help anywhere", {"a.c", "--help", "-x"}, ExportRequest::ShowHelp},
        CommandCase{"--version", {"--version"}, ExportRequest::ShowVersion},
        CommandCase{"no file", {}, ExportRequest::UsageError, {}, {}, "", "no file given"},
        CommandCase{"only options",
                    {"-o", "q.html"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "no file given"},
        CommandCase{"five files",
                    {"a", "b", "c", "d", "e"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "more than 4 files given"},
        CommandCase{"an unknown option",
                    {"-x", "a.c"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "unknown option -x"},
        CommandCase{"-o without its file",
                    {"a.c", "-o"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "-o needs a value"},
        CommandCase{"--title without its text",
                    {"a.c", "--title"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "--title needs a value"},
        CommandCase{"-o twice",
                    {"-o", "x", "-o", "y", "a.c"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "-o given twice"},
        CommandCase{"--title twice",
                    {"--title", "x", "--title", "y", "a.c"},
                    ExportRequest::UsageError,
                    {},
                    {},
                    "",
                    "--title given twice"}));

// The help must open with the same constant the program offers as its usage line, so the two
// cannot drift apart.
TEST(ExportHelpTest, StartsWithTheUsageLineAndNamesEveryOption) {
    const std::string help = pageexport::exportHelpText();
    EXPECT_TRUE(help.starts_with(pageexport::exportUsageLine));
    for (const char* option :
         {"-o OUT.html", "--title TEXT", "--notes", "--help", "--version", "--"}) {
        // Looks for the option together with the name of its value, so rewording OUT.html or TEXT
        // in the help fails here too; the option is added to the message to tell which one is
        // missing.
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

} // namespace
