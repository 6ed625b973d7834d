// A walk-through as one self-contained web page: every procedure of one to four files, stepped
// in the browser as the program steps it.
//
// The page holds only what the panes would show: each procedure's shown lines with their syntax
// colours, which lines light up at each step, the headings and positions the panes would show,
// and the captions. All of it is the pane model's output (PaneModel, driven through enter and at
// as the program drives it), so the browser only shows it; the page's script parses nothing. Its
// style, script and data are inline, and its Content-Security-Policy lets it run nothing and load
// nothing else.
#pragma once

#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/annotations/TabStops.h"

#include <exception>
#include <functional>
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

struct PageSettings {
    // The page's title and heading; empty for the default, "Walk-through of" and the files'
    // names. Shown printable, as every name is.
    std::string title;
    // Who made the page, for its generator <meta>: "palimbo-export 0.1.0".
    std::string generator;
    // Where the syntax highlighter finds its language files (see defaultSyntaxDataDirectory).
    std::string syntaxDataDirectory;
    // Asked between any two lines coloured and any two steps written (on the threads making the
    // page, so it must be thread-safe); once it answers true, the page is given up and
    // walkThroughPage throws PageAbandoned. Empty: the page is always made whole.
    std::function<bool()> abandoned;
};

// What walkThroughPage throws when PageSettings::abandoned says the page is no longer wanted.
struct PageAbandoned : std::exception {
    const char* what() const noexcept override { return "the page was given up"; }
};

// The page for `files`, in the order given (the panes' order, left to right). Costs time in
// proportion to the procedures' shown lines times their steps, and a language load per file;
// nothing in proportion to the files' other lines. Never fails: a file the highlighter has no
// language for is shown plain; throws only PageAbandoned, when the settings ask for it.
std::string walkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings);

} // namespace pageexport
