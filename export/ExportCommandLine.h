// The command line of palimbo-export: its options, its files, and what it answers by itself.
#pragma once

#include "WalkThroughPage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pageexport {

inline constexpr std::string_view exportUsageLine =
    "usage: palimbo-export [-o OUT.html] [--title TEXT] [--notes]\n"
    "                      FILE1 [FILE2 [FILE3 [FILE4]]]\n"
    "       palimbo-export --check [--strict] FILE1 [FILE2 [FILE3 [FILE4]]]\n";

// The most files one walk-through shows, as in the program.
inline constexpr std::size_t largestFileCount = 4;

enum class ExportRequest {
    Export, // write the page
    Check,  // write no page: say what is wrong or odd in the files, for an author or CI
    ShowHelp,
    ShowVersion,
    UsageError,
};

// What makes a check fail: complaints only, or warnings too ("--strict").
enum class CheckFailsOn { Complaints, Warnings };

struct ExportCommand {
    ExportRequest request = ExportRequest::Export;
    std::vector<std::string> files;
    // Where the page goes: a file name, or nothing (or "-") for standard output.
    std::optional<std::string> output;
    std::string title;   // empty for the default
    std::string problem; // for a usage error: what was wrong, one line without "\n"
    CheckFailsOn checkFailsOn = CheckFailsOn::Complaints; // for a Check
    PageNotes notes = PageNotes::LeftOut;                 // "--notes": Shown
};

// Reads the arguments after the program name. Options may stand anywhere among the files:
// "-o FILE", "--title TEXT", "--notes", "--check", "--strict", "--help", "--version"; "--" makes
// every later argument a file, so a file named "-o" can be given. --help and --version win over
// everything else. A usage error is an unknown option, an option without its value or given
// twice, "--strict" without "--check", "-o" or "--notes" with it (a check writes no page), or a
// count of files other than 1 to 4. Pure.
ExportCommand readExportCommandLine(const std::vector<std::string_view>& arguments);

// What --help prints: the usage line, what the program does, its options, its exit status.
std::string exportHelpText();
// What --version prints: "palimbo-export VERSION\n".
std::string exportVersionText();

} // namespace pageexport
