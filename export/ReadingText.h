// The exported page's text: every procedure of every file with its steps, in reading order.
//
// This is what a reader without JavaScript reads, what the browser's find searches and what a
// page without its script prints; the script, when it runs, hides it and steps through the same
// lines. It is the page's one copy of the code, up to linesInPageText lines of a procedure in a
// file (see PageLines.h).
#pragma once

#include "PageLines.h"
#include "ProcedureWalk.h"

#include <string>
#include <vector>

namespace pageexport {

// The text's HTML for `procedures` (in menu order) and their lines (`lines[file][procedure]`),
// the files named as `files` (printable, valid UTF-8), in command-line order. With no procedure,
// each file is named with a note that it annotates none. Each procedure is a section holding its
// name, its steps (where each stands in the files, its caption and, when the walk holds them,
// its notes) and each file's code; the
// code of procedure P in file F is the element with the id "text-P-F", whose children are its
// rows. Every text from the input is escaped. Linear in what it writes.
std::string readingText(const std::vector<ProcedureWalk>& procedures,
                        const std::vector<std::vector<PageLines>>& lines,
                        const std::vector<std::string>& files);

} // namespace pageexport
