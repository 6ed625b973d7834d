// A walk-through as one self-contained web page: every procedure of one to four files, stepped
// in the browser as the program steps it.
//
// The page holds only what the panes would show: each procedure's shown lines with their syntax
// colours, which lines light up at each step, the headings and positions the panes would show,
// and the captions; the presenter's notes only when asked for (PageNotes::Shown). All of it is the
// pane model's output (PaneModel, driven through enter and at as the program drives it), so the
// browser only shows it; the page's script parses nothing. The page's own text holds every
// procedure with its steps, for a reader without JavaScript (see ReadingText.h), and the data block
// the rest (see PageLines.h and page.js). Its style, script and data are inline, and its
// Content-Security-Policy lets it run nothing and load nothing else.
#pragma once

#include "io/ReplacingFile.h"
#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/annotations/TabStops.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pageexport {

// One file of the walk-through: its name as typed (the page names it printable), its parse and
// how far apart its tab stops are, as its pane has them (see sourcepane::tabWidthFor).
struct ExportedFile {
    std::string name;
    sourcepane::AnnotatedSource source;
    int tabWidth = sourcepane::defaultTabWidth;
};

// Who colours a long procedure's lines beside the thread making the page (see writeLaterLines):
// threads of this process; or copies of the process made for it, which the regular expression
// library's block cache shared by threads does not hold back, only for a process that runs one
// thread when it makes the page (palimbo-export).
enum class ColouringHelpers { Threads, Processes };

// Whether the page holds the presenter's notes (every file's "@note N TEXT" for a step, in
// command-line order): left out, as the program's views leave them out (and so a live share's
// viewers never see them); or shown under each step's caption, for a reader studying alone.
enum class PageNotes { LeftOut, Shown };

struct PageSettings {
    // The page's title and heading; empty for the default, "Walk-through of" and the files'
    // names. Shown printable, as every name is.
    std::string title;
    // Who made the page, for its generator <meta>: "palimbo-export 0.1.0".
    std::string generator;
    // Where the syntax highlighter finds its language files (see defaultSyntaxDataDirectory).
    std::string syntaxDataDirectory;
    // For the page Share live serves: the revision of its data (see pageDataMessage). The page
    // then holds it in its data ("live": {"revision": N}), runs the live script after its own,
    // and may connect to its own origin, for the live channel; nothing else. Nothing for an
    // exported page.
    std::optional<std::uint64_t> liveRevision;
    // LeftOut: neither the page's data nor its text holds any note. A live share's page leaves
    // them out: its viewers are the audience.
    PageNotes notes = PageNotes::LeftOut;
    // Asked before each line is coloured and each procedure is walked (on the threads making the
    // page, so it must be thread-safe); once it answers true, the page is given up and
    // walkThroughPage throws PageAbandoned. Empty: the page is always made whole.
    std::function<bool()> abandoned;
    // Who colours a long procedure beside the thread making the page. With Processes, the page's
    // makers throw WorkerFailed (WorkerProcesses.h) when a helper process dies or fails.
    ColouringHelpers helpers = ColouringHelpers::Threads;
};

// What the page's makers throw once PageSettings::abandoned says the page is no longer wanted.
struct PageAbandoned : std::exception {
    const char* what() const noexcept override { return "the page was given up"; }
};

// A page and what a server needs of it besides: its Content-Security-Policy (which the page
// holds in a <meta> too) and its data, the JSON of its data block (whose first lines of each
// procedure are in the page's text, so an open page cannot take it: see walkThroughData).
struct BuiltPage {
    std::string html;
    std::string policy;
    std::string data;
};

// The page for `files`, in the order given (the panes' order, left to right). Costs time in
// proportion to the procedures' shown lines and to their steps' lit ranges, and a language load
// per file; nothing in proportion to the files' other lines. Never fails: a file the highlighter
// has no language for is shown plain; throws only PageAbandoned, when the settings ask for it.
std::string walkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings);
// The same page written to `write` piece by piece, in order, as it is made: each procedure's
// lines past the page's text are coloured and written a part at a time, so no more than the
// page's text and a few parts of lines are ever held. Fails as walkThroughPage does (and with
// WorkerFailed, see PageSettings::helpers), and passes on what `write` throws; what was written
// before then is a page cut short.
void writeWalkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings,
                          const io::PieceWriter& write);
// The same page with its policy and data apart, at the same cost.
BuiltPage builtWalkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings);

// The page's data alone (what walkThroughPage writes into its data block), with every line of
// every procedure in its `lines` (linesInText 0): what a page already open takes in place of its
// own without a reload (its script's walkThrough.replaceData), such as the live channel's "page"
// message carries. Costs what walkThroughPage costs, less the page's text.
std::string walkThroughData(std::vector<ExportedFile> files, const PageSettings& settings);

} // namespace pageexport
