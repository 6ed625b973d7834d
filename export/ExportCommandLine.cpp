// Reading palimbo-export's command line.
#include "ExportCommandLine.h"

#ifndef PALIMBO_VERSION
#error "PALIMBO_VERSION must be defined by the build (the project's version)"
#endif

namespace pageexport {

namespace {

// Appended to exportUsageLine by exportHelpText. The options, their conflicts and the exit
// statuses are described by hand, so a change to readExportCommandLine needs one here too. That
// includes "one to four", which does not follow largestFileCount.
constexpr std::string_view helpAfterUsage =
    "\n"
    "Writes the walk-through of one to four annotated source files as one web page that\n"
    "opens in any browser, offline, and steps as palimbo does: pick a procedure, then Step,\n"
    "Back, Run, Home and End, with the same keys. The page holds everything it shows and\n"
    "loads nothing else. Printing it gives one page per step of the procedure shown.\n"
    "\n"
    "Options (anywhere among the files):\n"
    "  -o OUT.html   write the page to OUT.html (through a temporary file, renamed into\n"
    "                place); without -o, or with -o -, to standard output\n"
    "  --title TEXT  the page's title (default: \"Walk-through of\" and the file names)\n"
    "  --notes       show the presenter's notes (@note N TEXT) under each step's caption,\n"
    "                for a reader studying alone; without it the page holds none\n"
    "  --check       write no page: print every complaint and warning about the files,\n"
    "                each procedure a file lacks, and captions and notes no step shows\n"
    "                as meant; for an author, or a CI job\n"
    "  --strict      with --check, fail on warnings too\n"
    "  --            every later argument is a file\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "What is wrong in a file is said on standard error, as palimbo says it in its\n"
    "typescript; a file that cannot be read is named there and left out.\n"
    "\n"
    "Exit status: 0 when the page was written; 1 when no file could be read or the page\n"
    "could not be written; 2 for a usage error. With --check: 0 when it printed nothing or\n"
    "only warnings (1 for warnings too with --strict), 1 when it printed complaints.\n"
    "See palimbo-export(1) and palimbo(1).\n";

// A command that asks for `request` alone: --help or --version.
ExportCommand commandFor(ExportRequest request) {
    ExportCommand command;
    command.request = request;
    return command;
}

// Starts from a fresh command, so nothing read before the error reaches the caller, only the
// message.
ExportCommand usageError(std::string problem) {
    ExportCommand command;
    command.request = ExportRequest::UsageError;
    command.problem = std::move(problem);
    return command;
}

} // namespace

// Expects the arguments without the program's name, since any word that is not an option is taken
// as a file. Two passes: the first looks only for --help and --version, the second reads
// everything else and returns at the first error it meets.
ExportCommand readExportCommandLine(const std::vector<std::string_view>& arguments) {
    // Looking for these two first lets them win over any mistake elsewhere: `--bogus --help` shows
    // the help. If both are given, the earlier one counts.
    for (const std::string_view argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "--help") {
            return commandFor(ExportRequest::ShowHelp);
        }
        if (argument == "--version") {
            return commandFor(ExportRequest::ShowVersion);
        }
    }
    ExportCommand command;
    bool titleGiven = false;
    bool strict = false;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // A lone "-" and an empty argument are too short to be options and go to the files. The
        // size test also keeps front() from being called on an empty argument.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
        if (!isOption) {
            command.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            // Only the first "--" is dropped; a second one is already past the options and is
            // taken as a file name.
            optionsEnded = true;
            continue;
        }
        if (argument == "--check") {
            command.request = ExportRequest::Check;
            continue;
        }
        if (argument == "--strict") {
            // Only noted here, because --check may still follow; the options may come in any
            // order, so combinations are judged after the loop.
            strict = true;
            continue;
        }
        if (argument == "--notes") {
            command.notes = PageNotes::Shown;
            continue;
        }
        // Whatever else starts with '-' is refused, including joined forms such as `-oout.html` or
        // `--title=Text`.
        const bool takesValue = argument == "-o" || argument == "--title";
        if (!takesValue) {
            return usageError("unknown option " + std::string(argument));
        }
        if (index + 1 == arguments.size()) {
            return usageError(std::string(argument) + " needs a value");
        }
        // Advancing the index keeps the value from being read again as a file or an option: in `-o
        // page.html a.c` the loop goes on at a.c. The value is taken as it stands, even if it
        // starts with '-', which is how `-o -` works.
        const std::string_view value = arguments[++index];
        if (argument == "-o") {
            if (command.output) {
                return usageError("-o given twice");
            }
            command.output = std::string(value);
        } else {
            // A flag of its own, so that an empty title also counts as given and a second --title
            // is still refused.
            if (titleGiven) {
                return usageError("--title given twice");
            }
            titleGiven = true;
            command.title = std::string(value);
        }
    }
    // From here on the whole line has been read, so `--strict --check` and `--check --strict` come
    // out the same.
    if (strict && command.request != ExportRequest::Check) {
        return usageError("--strict needs --check");
    }
    if (command.request == ExportRequest::Check && command.output) {
        return usageError("--check writes no page, so takes no -o");
    }
    if (command.request == ExportRequest::Check && command.notes == PageNotes::Shown) {
        return usageError("--check writes no page, so takes no --notes");
    }
    if (strict) {
        command.checkFailsOn = CheckFailsOn::Warnings;
    }
    // Tested after the option conflicts, so a line with both problems reports the conflict.
    if (command.files.empty()) {
        return usageError("no file given");
    }
    // Counts arguments, not distinct files: a name given twice counts twice.
    if (command.files.size() > largestFileCount) {
        return usageError("more than " + std::to_string(largestFileCount) + " files given");
    }
    return command;
}

std::string exportHelpText() {
    return std::string(exportUsageLine).append(helpAfterUsage);
}

std::string exportVersionText() {
    // The left operand has to be a std::string, as two string literals cannot be joined with +.
    // The text ends with its own newline.
    return std::string("palimbo-export ") + PALIMBO_VERSION + "\n";
}

} // namespace pageexport
