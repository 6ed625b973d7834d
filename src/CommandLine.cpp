// The command-line options answered before the toolkit starts: --help and --version.
#include "CommandLine.h"

#include "KeyTable.h"
#include "Version.h"

#include <algorithm>

namespace palimbo {

namespace {

constexpr std::string_view helpOption = "--help";
constexpr std::string_view versionOption = "--version";

// What follows the usage line, which is the very one printed for a wrong number of files, so a
// user who sees either recognises the other. The keys come from the key table, between the two.
constexpr std::string_view helpBeforeKeys =
    "\n"
    "Walks through the annotated procedures of one to four source files side by side.\n"
    "Each file is shown in a pane of the \"Palimbo Code Views\" window; the \"Palimbo\n"
    "Controller\" window lists the procedures marked with @proc NAME in any file.\n"
    "Pick one: its first numbered region (@1, @2, ...) lights up in every pane at\n"
    "once, and Step shows the next. The line under the buttons and each pane's header\n"
    "say where the walk stands (\"step 3 of 7\"), and while Run steps on, how fast.\n"
    "Beside the list, the presenter's view shows the step's notes (@note N TEXT),\n"
    "what the next Step shows, the time and the clock. With \"Go on to the next\n"
    "procedure\" checked, Step after a procedure's last step picks the next name, and\n"
    "Back at its first step the previous one: a clicker carries a whole lecture.\n"
    "\n"
    "Keys, in either window (in the controller a focused button keeps Space and\n"
    "Enter, and the procedure list Up and Down, which pick):\n";

constexpr std::string_view helpAfterKeys =
    "The time a Run takes a step, the text size, whether it is fitted, the\n"
    "arrangement and both check boxes are kept for the next time the program runs.\n"
    "Closing either window ends the program.\n"
    "\n"
    "Environment:\n"
    "  PALIMBO  a directory searched first for the controller layout Palimbo.plf\n"
    "\n"
    "Options, recognised only as the sole argument (otherwise every argument is a file):\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The exit status is 0 (1 when the display goes away). See palimbo(1) for the annotation\n"
    "syntax.\n";

// The width of the keys' column, their two leading blanks included.
constexpr std::size_t keyColumnWidth = 28;

std::string KeyLines() {
    std::string lines;
    for (const KeyBinding& binding : KeyBindings()) {
        std::string line = "  " + ShownKeys(binding);
        line.resize(std::max(keyColumnWidth, line.size() + 2), ' ');
        lines.append(line).append(binding.help).append("\n");
    }
    return lines;
}

} // namespace

CommandLineRequest RequestOf(const std::vector<std::string_view>& arguments) {
    if (arguments.size() != 1) {
        return CommandLineRequest::RunProgram;
    }
    if (arguments.front() == helpOption) {
        return CommandLineRequest::ShowHelp;
    }
    if (arguments.front() == versionOption) {
        return CommandLineRequest::ShowVersion;
    }
    return CommandLineRequest::RunProgram;
}

std::string HelpText() {
    return std::string(usageLine).append(helpBeforeKeys).append(KeyLines()).append(helpAfterKeys);
}

std::string VersionText() {
    return std::string(programAndVersion) + "\n";
}

bool AnswerInformationRequest(int argc, const char* const* argv, std::ostream& output) {
    // argv[0] is the program name; a negative or zero count leaves no arguments at all.
    std::vector<std::string_view> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    switch (RequestOf(arguments)) {
    case CommandLineRequest::ShowHelp:
        output << HelpText() << std::flush;
        return true;
    case CommandLineRequest::ShowVersion:
        output << VersionText() << std::flush;
        return true;
    case CommandLineRequest::RunProgram:
        return false;
    }
    return false;
}

} // namespace palimbo
