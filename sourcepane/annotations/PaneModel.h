// What a source pane shows, without any widget: the entered procedure, its lines, the highlight.
#pragma once

#include "AnnotatedSource.h"
#include "StepPosition.h"
#include "TabStops.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sourcepane {

// What the second argument of enter() and at() asks for. The program always passes `Centre`, the
// only mode: enter() shows the procedure from its first line, scrolled fully left; at() scrolls so
// the highlighted lines are in view, centred when they fit, and with the first of them at the top
// when they do not.
enum class ScrollMode { Centre = 0 };

// How the view should scroll when it next shows the model.
enum class ScrollRequest {
    Keep,           // leave the scroll position alone
    Top,            // show the first line at the top
    HighlightInView // centre the highlighted lines, or put the first of them at the top
};

// Whether the lines outside the highlighted region recede, the way slide tools focus a step.
enum class Dimming {
    None,            // every line reads alike
    OutsideHighlight // while a region is highlighted, the other lines are drawn fainter
};

// Everything a view needs to draw the pane as it is now. A copy: the view draws what it took on
// the GUI thread while the model goes on changing under uiLock, on whatever thread holds it.
struct PaneSnapshot {
    // Never null. The same object as long as the lines are the same, so a view can tell when
    // they change by comparing pointers; immutable, so a view may read it on any thread.
    std::shared_ptr<const ProcedureLines> lines;
    // The highlighted lines of *lines, ascending (a part of its region index, which `lines`
    // keeps alive).
    std::span<const ShownLineRange> highlighted;
    std::string fileName;   // printable, as the header and screen readers name it
    std::string headerText; // see PaneModel::headerText
    // What the header shows, and how much of it a narrow header keeps; see
    // PaneModel::shownHeaderText.
    std::string shownHeaderText;
    std::size_t shownHeaderKeptBytes = 0;
    std::string noteText; // see PaneModel::noteText
    // What the operations since the last snapshot ask of the scroll position.
    ScrollRequest scroll = ScrollRequest::Keep;
    // True when clear(), enter() or at() ran, or the step position changed, since the last
    // snapshot: a step to tell screen readers of, even one that leaves the header text as it
    // was.
    bool changed = false;
    // OutsideHighlight only while dimming is on and some line is highlighted: with nothing
    // highlighted there is nothing to focus on, and every line reads as usual.
    Dimming dimming = Dimming::None;
    int tabWidth = defaultTabWidth; // see PaneModel::tabWidth
    // The widest shown line in columns; see PaneModel::widestShownColumns.
    std::optional<std::size_t> widestLineColumns;
};

// The procedures whose widest shown line is measured up front: up to this many shown lines.
inline constexpr std::size_t widestLineMeasuredUpTo = 10'000;

// How many runs of line numbers a header writes out before it only counts the lines left.
inline constexpr std::size_t headerLineRuns = 8;

// One file's procedures and what its pane shows of them. Its rules are the pane's: entering shows
// a procedure's lines alone, a region highlights its lines in the entered procedure, the header
// says where one stands. No widget and no Qt: any front end can read it. Not thread-safe: the
// pane changes and reads it under uiLock.
class PaneModel {
public:
    // `fileName` is the file's name as opened; the header writes it printable. `tabWidth` (1 to
    // widestTabWidth; see tabWidthFor) is how far apart the lines' tab stops are.
    PaneModel(AnnotatedSource source, std::string fileName, int tabWidth = defaultTabWidth);

    const AnnotatedSource& source() const { return source_; }
    const std::string& fileName() const { return fileName_; }
    int tabWidth() const { return tabWidth_; }
    // The file's procedure names in file order, each once.
    std::vector<std::string> listNames() const;
    // The region numbers of that procedure in this file, ascending, each once; empty when the
    // file lacks the procedure or the procedure has no regions.
    std::vector<RegionNumber> listRegions(const std::string& name) const;

    // Empties the pane: no procedure entered, no lines, no highlight; asks for the top.
    void clear();
    // Shows that procedure alone, from its first line, with no highlight; asks for the top. A
    // procedure the file lacks shows no lines and a note saying so. Costs one pass over the
    // procedure's bytes to index its lines (see ProcedureLines.h), and nothing when it is the
    // procedure indexed last.
    void enter(const std::string& name, ScrollMode scrollMode);
    // Highlights every line of that region of the entered procedure and asks for them in view;
    // removes the previous highlight. A region the entered procedure lacks, or no procedure
    // entered, leaves no highlight and asks for no scroll (and takes back a scroll to a highlight
    // not yet taken, which has nothing left to show). Costs a look-up in the region index and
    // time in proportion to the region's ranges of lines, not to the procedure.
    void at(RegionNumber region, ScrollMode scrollMode);

    // Where the walk-through stands, for the header: the program sets it after each step, and
    // clear() and enter() drop it. Nothing, or the same position again, changes nothing.
    void setStepPosition(const std::optional<StepPosition>& position);

    // Whether the lines outside the highlight are dimmed; None until set, kept through clear(),
    // enter() and at(). Changes nothing a screen reader is told; a snapshot carries it.
    void setDimming(Dimming dimming) { dimming_ = dimming; }
    Dimming dimming() const { return dimming_; }

    const std::optional<std::string>& enteredProcedure() const { return enteredProcedure_; }
    // True when a procedure was entered that the file lacks.
    bool enteredProcedureIsMissing() const { return enteredProcedureIsMissing_; }
    // The entered procedure's shown lines, each made when asked for.
    const ProcedureLines& lines() const { return *lines_; }
    // All of them made now, for tests and front ends that show a procedure whole: costs time and
    // memory in proportion to the procedure.
    std::vector<ShownLine> shownLines() const { return lines_->all(); }
    std::optional<RegionNumber> highlightedRegion() const { return highlightedRegion_; }
    // The highlighted lines as ascending ranges of indices into lines().
    std::span<const ShownLineRange> highlightedRanges() const { return highlighted_; }
    // The same, one index a line, ascending: for tests and front ends that list every lit line;
    // costs time in proportion to them.
    std::vector<std::size_t> highlightedLines() const;
    // The file's numbers of the highlighted lines as the header writes them: "line 12",
    // "lines 12–14, 20", past headerLineRuns runs only how many more; empty when nothing is
    // highlighted. Costs time in proportion to those runs, whatever the region's size.
    std::string highlightedLineNumbers() const;

    // How many columns the widest of the entered procedure's shown lines takes (tabs expanded,
    // a column for each character; see columnsOf): what a pane must be wide enough for, as the
    // lines are shown, marks and emptied comments taken out. Nothing for a procedure of more
    // than widestLineMeasuredUpTo shown lines, whose lines are made only when they are shown.
    // Measured once for each procedure entered, a pass over its lines, and then kept.
    std::optional<std::size_t> widestShownColumns() const;

    // The file name as the header and screen readers name it: printable (see PrintableText.h).
    const std::string& shownFileName() const { return shownFileName_; }
    // What the pane's header says, in UTF-8: the file name, then, after " — " (an em dash
    // between spaces), the entered procedure, the step position (describeStep), which every pane
    // that entered a procedure shows, also one whose file lacks the region, and last the
    // highlighted region with the file's numbers of its lines, runs written with an en dash, the
    // first headerLineRuns runs of them and then how many lines more:
    //   "quicksort.c"                                  nothing entered
    //   "quicksort.c — Partition"                      entered, nothing asked for yet
    //   "quicksort.c — Partition — step 2 of 5 — region 3, line 12"
    //   "quicksort.c — Partition — step 2 of 5 — region 3, lines 12–14, 20"
    //   "big.c — Table — step 1 of 9 — region 1, lines 2, 11, 20, 29, 38, 47, 56, 65 and
    //    555,548 more lines"
    //   "quicksort.c — Partition — step 5 of 5 — last; Step starts over — no region 7 in this
    //    file"
    //   "quicksort.pas — no procedure InsertionSort in this file — step 1 of 4"
    // The file name and the procedure are written printable. Screen readers are told the same
    // text as the pane's description. Costs time in proportion to the runs written, not to the
    // region's lines.
    const std::string& headerText() const { return headerText_; }
    // What the header shows the audience: headerText without what it says for the presenter at
    // the last step (" — last; Step starts over"; see describeStepForTheAudience).
    const std::string& shownHeaderText() const { return shownHeaderText_; }
    // How many bytes of it, from the start, a narrow header keeps when it can, cutting the rest:
    // the file name, the procedure and the step.
    std::size_t shownHeaderKeptBytes() const { return shownHeaderKeptBytes_; }
    // The grey note shown instead of lines: "No procedure NAME in this file" (NAME printable)
    // after entering a procedure the file lacks, else empty.
    std::string noteText() const;

    // Whether clear(), enter() or at() ran, or the step position changed, since the last
    // snapshot was taken.
    bool hasChangesNotTaken() const { return changesNotTaken_; }
    // What a view draws now, with the scroll and the change asked for since the last snapshot;
    // the next snapshot starts afresh from here. Costs a copy of the texts, not of the lines.
    PaneSnapshot takeSnapshot();

private:
    // Writes the header for the state just set. Costs time in proportion to the runs of line
    // numbers it writes (headerLineRuns at most).
    void updateHeader();
    void showLines(std::shared_ptr<const ProcedureLines> lines);

    AnnotatedSource source_;
    std::string fileName_;
    int tabWidth_;
    std::string shownFileName_;
    std::optional<std::string> enteredProcedure_;
    bool enteredProcedureIsMissing_ = false;
    // Never null. Replaced, never changed in place, so a snapshot can keep the lines it took.
    std::shared_ptr<const ProcedureLines> lines_;
    // The procedure indexed last and its lines, kept while another is shown (or none), so that
    // entering it again costs nothing.
    std::string indexedProcedure_;
    std::shared_ptr<const ProcedureLines> indexedLines_;
    std::optional<RegionNumber> askedRegion_; // what the last at() since entering asked for
    std::optional<RegionNumber> highlightedRegion_;
    std::optional<StepPosition> stepPosition_;
    std::span<const ShownLineRange> highlighted_; // into *lines_
    std::string headerText_;
    std::string shownHeaderText_;
    std::size_t shownHeaderKeptBytes_ = 0;
    ScrollRequest pendingScroll_ = ScrollRequest::Keep;
    bool changesNotTaken_ = false;
    Dimming dimming_ = Dimming::None;
    // The lines widestShownColumns measured last, and what it found.
    mutable std::shared_ptr<const ProcedureLines> measuredLines_;
    mutable std::optional<std::size_t> widestMeasured_;
};

} // namespace sourcepane
