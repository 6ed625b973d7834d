// palimbo-export's whole run: reading the files, telling what is wrong, writing the page.
#pragma once

#include "ExportCommandLine.h"

namespace pageexport {

// Exit statuses, as command-line tools give them.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;    // no file could be read, or the page not written
inline constexpr int exitUsageError = 2; // the command line was wrong

// Runs `command` (an Export, or one of the answers) to its end and returns the exit status.
// Messages go to standard error, one line each, every name in them written printable; the page
// goes to standard output or through io::replaceFile to the file named. Needs no display.
int runExportCommand(const ExportCommand& command);

} // namespace pageexport
