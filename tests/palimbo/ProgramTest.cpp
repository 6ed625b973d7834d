// The real palimbo program, run as a subprocess, on the paths that end without a window.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace palimbo {
namespace {

using testing::Fixture;
using testing::RunProgram;

// Compared character for character with what the program prints, the final newline included.
const std::string usage = "usage: Palimbo filename1 [... filename4]\n";

std::string OpenError(const std::string& name) {
    return "Palimbo: Error trying to open file " + name + "\n";
}

// One command line that ends without a window. standardError is the whole expected output, so an
// extra message or another order fails the case.
struct NoWindowCase {
    const char* description;
    std::vector<std::string> arguments;
    std::string standardError;
};

class ProgramWithoutWindowTest : public ::testing::TestWithParam<NoWindowCase> {};

// The exit status is 0 for the error cases too. A child that crashed or was killed would leave
// RunProgram's -1 instead.
TEST_P(ProgramWithoutWindowTest, PrintsItsMessagesAndExitsWithZero) {
    const auto run = RunProgram(GetParam().arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, GetParam().standardError);
}

// The two missing files must stay absent from the fixtures, while the directory and a.c must be
// there.
const std::string missingA = Fixture("startup/missing-a.c");
const std::string missingB = Fixture("startup/missing-b.c");
const std::string directory = Fixture("startup");
const std::string a = Fixture("startup/a.c");

// Five arguments are one more than the usage line allows, and the files exist, so it is their
// number that is refused. With several missing files the errors come in command-line order,
// followed by one closing message. A directory is reported like a file that cannot be opened.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramWithoutWindowTest,
                         ::testing::Values(NoWindowCase{"NoArgument", {}, usage},
                                           NoWindowCase{"FiveArguments", {a, a, a, a, a}, usage},
                                           NoWindowCase{"EveryFileMissing",
                                                        {missingA, missingB},
                                                        OpenError(missingA) + OpenError(missingB) +
                                                            "Palimbo: no source files found\n"},
                                           NoWindowCase{"ADirectory",
                                                        {directory},
                                                        OpenError(directory) +
                                                            "Palimbo: no source files found\n"}),
                         [](const auto& info) { return std::string(info.param.description); });

TEST(ProgramTest, AnUnusableLayoutIsNamedOnStandardErrorAndTheBuiltInOneUsed) {
    const testsupport::TemporaryFolder layoutDirectory("program-layout");
    // The temporary stream closes the file at the end of this statement, so the child finds it
    // complete.
    std::ofstream(layoutDirectory / "Palimbo.plf") << "this is not a layout";

    // Without file arguments the program ends with the usage message, so the handling of the
    // layout can be seen without a window being opened.
    const auto run = RunProgram({}, {"PALIMBO=" + layoutDirectory.path().string()});

    EXPECT_EQ(run.exitStatus, 0);
    const auto firstLineEnd = run.standardError.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    const std::string firstLine = run.standardError.substr(0, firstLineEnd);
    // The first line is checked piece by piece, for its prefix, the path of the layout and the
    // fallback, which leaves the rest of its wording free.
    EXPECT_EQ(firstLine.rfind("Palimbo: ", 0), 0u) << firstLine;
    EXPECT_NE(firstLine.find((layoutDirectory / "Palimbo.plf").string()), std::string::npos)
        << firstLine;
    EXPECT_NE(firstLine.find("built-in layout"), std::string::npos) << firstLine;
    // What follows the first line must be the usage message alone, so the layout is complained
    // about in a single line.
    EXPECT_EQ(run.standardError.substr(firstLineEnd + 1), usage);
}

TEST(ProgramTest, WithoutADisplayItSaysSoAndExitsWithZero) {
    // The bare names remove the variables. QT_QPA_PLATFORM has to be among them, because
    // RunProgram sets it to offscreen, which needs no display.
    const auto run = RunProgram({a}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "Palimbo: no display could be opened\n");
}

// The same environment without arguments: the usage message is printed and the one about the
// display is not.
TEST(ProgramTest, WithoutADisplayTheUsageMessageStillComes) {
    const auto run = RunProgram({}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, usage);
}

} // namespace
} // namespace palimbo
