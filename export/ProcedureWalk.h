// What the panes show of one procedure at each of its steps, as the program's panes show it.
//
// The exported page shows nothing it works out for itself: the lit lines, the headings, the
// positions, the captions, the notes and where each step stands in the files all come from here,
// read off the pane models driven through enter and at as the program drives its panes.
#pragma once

#include "WalkThroughPage.h"

#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/annotations/PaneModel.h"

#include <string>
#include <vector>

namespace pageexport {

// One pane of the procedure.
struct PaneWalk {
    // The note shown instead of lines when the file lacks the procedure ("No procedure Swap in
    // this file"), else empty.
    std::string note;
    // The heading after the file name once the procedure is entered, before any step: "Partition",
    // or "no procedure Swap in this file".
    std::string entered;
    // For each step, the shown lines lit: ascending ranges of indices into the procedure's shown
    // lines.
    std::vector<std::vector<sourcepane::ShownLineRange>> lit;
    // For each step, the heading after the file name: "Partition — region 3, line 38 — step 3 of
    // 5".
    std::vector<std::string> headings;
};

// A file's note for a step, for the page.
struct StepNote {
    std::string file; // the file's name, printable, valid UTF-8
    std::string text; // printable, valid UTF-8
};

// One step of the procedure, in every file.
struct StepShown {
    sourcepane::RegionNumber region = 0;
    // "step 3 of 5", or at the last "step 5 of 5 — last; Step starts over".
    std::string position;
    // The step's caption as the program shows it; empty when none.
    std::string caption;
    // Where the step stands in each file that lights lines, in command-line order: "quicksort.c
    // line 38; quicksort.pas lines 25–26, 30".
    std::string where;
    // Every file's note for the step, in command-line order; none unless asked for.
    std::vector<StepNote> notes;
};

struct ProcedureWalk {
    // The name as the menu shows it (printable, valid UTF-8).
    std::string name;
    // The name percent-encoded, as the page's links write it.
    std::string anchor;
    std::vector<StepShown> steps;
    // One a file, in command-line order.
    std::vector<PaneWalk> panes;
};

// Procedure `name` (one of the union of the files' names) in every model, stepped through the
// union of its regions, with each step's notes when `notes` is Shown. Every text is valid UTF-8,
// names and file names printable. Leaves each
// model with the procedure entered. Costs an index of the procedure in each file (nothing when
// it is the one indexed last) and time in proportion to the steps and their lit ranges.
ProcedureWalk walkProcedure(const std::string& name,
                            const std::vector<sourcepane::PaneModel*>& models, PageNotes notes);

} // namespace pageexport
