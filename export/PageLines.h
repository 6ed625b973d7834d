// A procedure's shown lines as the exported page holds them: rows of the page's text first, the
// rest as data for the stepped view.
//
// The page's text (what a reader without JavaScript sees, and Ctrl+F finds) holds each procedure
// up to linesInPageText shown lines; the lines past those are in the data block alone. So every
// line is in the page once, and a huge procedure does not make the page's text, nor the document
// a browser builds of it, huge.
#pragma once

#include "WalkThroughPage.h"

#include "io/ReplacingFile.h"
#include "sourcepane/annotations/PaneModel.h"
#include "sourcepane/syntax/Highlighter.h"

#include <cstddef>
#include <functional>
#include <string>

namespace pageexport {

// How many shown lines of a procedure the page's text holds in each file.
inline constexpr std::size_t linesInPageText = 2000;

struct PageLines {
    // The procedure's shown lines in this file.
    std::size_t count = 0;
    // How many of them are rows: min(count, the linesInText asked for).
    std::size_t inText = 0;
    // Those first ones as HTML rows:
    //   <div class="line"><span class="line-number">12</span><span class="text">int
    //   <span class="syntax-keyword">x</span>...</span></div>
    // one a line, the text escaped, each run of one syntax colour a span of its class; a row
    // standing for lines left out ("@hide") is of the class "line gap", with no number, its text
    // ("⋯ 20 lines") hidden from screen readers, who are told "20 lines left out" instead.
    std::string textRows;
    // Where the colouring stands after the rows: where the lines past them go on from (see
    // writeLaterLines).
    sourcepane::SyntaxState afterRows;
};

// The class of a run coloured as syntax element `index` (below syntaxElementCount):
// "syntax-keyword", ...
std::string syntaxClassOf(std::size_t index);

// The shown lines of the procedure `model` has entered, decoded as its pane decodes them (tabs
// at its tab stops) and coloured by `highlighter` from the procedure's first line: the first
// `linesInText` (linesInPageText for the page, 0 for data alone) as rows. Costs time in
// proportion to those lines' length (the highlighter's, which grows with the square of a line's
// length, up to longestHighlightedLineBytes). Never fails, but for `abandoned`, asked before each
// line: once it answers true, throws PageAbandoned (see PageSettings::abandoned).
PageLines pageRowsOf(const sourcepane::PaneModel& model, sourcepane::SyntaxHighlighter& highlighter,
                     std::size_t linesInText, const std::function<bool()>& abandoned = {});

// How writeLaterLines colours the lines: all ways give the same bytes.
enum class Colouring {
    OneThread,   // one highlighter, line after line
    InParts,     // parts of the lines side by side, each on a thread with a highlighter of its own
    InProcesses, // the same, each part in a copy of this process made for it (see
                 // ColouringHelpers::Processes); in parts on threads should none be made
};

// The way for `lines` past the rows when a page's settings name `helpers`: in parts, by threads
// or processes, for many lines on a machine with two cores or more; else one thread.
Colouring colouringFor(std::size_t lines, ColouringHelpers helpers);

// Writes the data of the shown lines of `rows`' procedure past its rows (the procedure `model`
// has entered) to `write` as one JSON array, piece by piece in order: [number, text, [start,
// length, kind, ...]] each, the spans in the text's UTF-16 units and `kind` an index into the
// syntax classes; a row standing for lines left out has no spans and its description for screen
// readers after them. Coloured as `highlighter` goes on from rows.afterRows, and so left after
// the last line. Costs what pageRowsOf costs a line; in parts, the lines are coloured on up to
// helperThreads() threads or processes, a few of those parts held at once. Fails as pageRowsOf
// does (`abandoned` is asked on every thread, and in the parent between the parts coloured in
// other processes); passes on what `write` throws.
void writeLaterLines(const sourcepane::PaneModel& model, sourcepane::SyntaxHighlighter& highlighter,
                     const PageLines& rows, const io::PieceWriter& write,
                     const std::function<bool()>& abandoned, Colouring colouring);

} // namespace pageexport
