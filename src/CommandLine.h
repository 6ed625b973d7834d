// The command-line options that are answered without starting the program: --help and --version.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace palimbo {

// The usage line, written to standard error for a wrong number of files and first in the help.
inline constexpr std::string_view usageLine = "usage: Palimbo filename1 [... filename4]\n";

// What a command line asks for.
enum class CommandLineRequest { RunProgram, ShowHelp, ShowVersion };

// Reads the arguments after the program name. "--help" and "--version" are options only when
// they are the sole argument; in every other command line each argument is a file name, so
// `palimbo --help a.c` loads two files and a lone "--" is a file too. Pure; costs nothing.
CommandLineRequest RequestOf(const std::vector<std::string_view>& arguments);

// The help text for --help: the usage line, what the program does, its keys, its environment
// variable and its options, one "\n"-terminated line each.
std::string HelpText();

// The version line for --version: "palimbo " and the project's version, then "\n".
std::string VersionText();

// Answers --help or --version, given as the sole argument of `argv`, by writing the text to
// `output`. Returns true when it did, and the program should then end with status 0 without
// opening a display; false when the arguments are file names for the program to load. A write
// error on `output` is not reported: the exit status stays 0.
bool AnswerInformationRequest(int argc, const char* const* argv, std::ostream& output);

} // namespace palimbo
