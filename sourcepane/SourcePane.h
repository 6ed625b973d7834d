// The source pane: one annotated file shown in a window element, driven procedure by procedure.
#pragma once

#include "AnnotatedSource.h"

#include "io/BaseWriter.h"
#include "io/SourceStream.h"
#include "toolkit/Element.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sourcepane {

struct SourceViewState;

// The look a pane takes. `Desktop`, the default setting and the only one, takes the desktop's
// fixed-width font (QFontDatabase::systemFont(QFontDatabase::FixedFont)) and the desktop's
// palette; the highlight uses the palette's Highlight and HighlightedText colours, so it stays
// visible in light and dark palettes alike.
enum class PaneSetting { Desktop };

// What the second argument of enter() and at() asks for. The program always passes 0, which is
// `Centre`, the only mode: enter() shows the procedure from its first line, scrolled fully left;
// at() scrolls so the highlighted lines are in view, centred when they fit, and with the first
// of them at the top when they do not. Any other value is taken as `Centre`.
enum class ScrollMode { Centre = 0 };

// A pane that shows one source file's procedures and regions. Its state (entered procedure,
// shown lines, highlighted region) changes at once under the caller's lock; the widget follows on
// the GUI thread (see toolkit::queueLockedUpdate), so every operation may be called from the
// timer thread as long as the caller holds uiLock. The widget holds the entered procedure's lines
// only, so enter() and at() cost time in proportion to the procedure, not to the file.
class SourcePane : public toolkit::Element {
public:
    // Reads the whole stream (a regular file is mapped; see io::SourceStream::readWith) and
    // parses it; complaints go to `errorWriter` through putText, one line at a time, after the
    // file's notice of bidirectional controls when it holds any
    // (AnnotatedSource::bidirectionalControlNotice, with the stream's name). The procedures'
    // bytes are copied and the mapping dropped before this returns, so the pane never reads the
    // stream again, and what it shows stays as it was read whatever becomes of the file.
    // `setting` chooses the look (see PaneSetting). `naturalHeightInLines` (the program passes
    // 20) is the pane's natural height in text lines of its font: its sizeHint is that many
    // lines plus the margins, and about 80 columns plus the gutter wide. `extra` must be null:
    // no extra element is supported.
    // Throws io::OsError when reading fails (a directory, say; a file that keeps shrinking while
    // it is read, EIO; procedures too large to keep a copy of, ENOMEM), before anything is
    // written to `errorWriter` or created; std::invalid_argument when `extra` is not null or
    // `naturalHeightInLines` is below 1. GUI thread only (it makes a widget).
    static std::unique_ptr<SourcePane> create(io::SourceStream& stream, io::BaseWriter& errorWriter,
                                              PaneSetting setting, int naturalHeightInLines,
                                              toolkit::Element* extra);
    ~SourcePane() override;

    // The file's procedure names in file order, each once.
    std::vector<std::string> listNames() const;
    // The region numbers of that procedure in this file, ascending, each once; empty when the
    // file lacks the procedure or the procedure has no regions.
    std::vector<RegionNumber> listRegions(const std::string& name) const;

    // Empties the pane: no procedure entered, no lines, no highlight.
    void clear();
    // Shows that procedure alone, from its first line, with no highlight. A procedure the file
    // lacks shows an empty pane with a grey note saying so. `scrollMode`: see ScrollMode.
    // Costs time in proportion to the procedure's size.
    void enter(const std::string& name, int scrollMode);
    // Highlights every line of that region of the entered procedure and scrolls them into view
    // (see ScrollMode); removes the previous highlight. A region the entered procedure lacks,
    // or no procedure entered, leaves no highlight and the scroll position as it was. The
    // highlight stays until the next at(), enter() or clear(). Costs time in proportion to the
    // procedure's size.
    void at(RegionNumber region, int scrollMode);

    // Calls `observer` with the region number of every later at(), first thing in at(): on the
    // caller's thread and under its lock, whether or not the entered procedure has that region.
    // One observer at a time; an empty function removes it. For tests that follow what the
    // program asks of each pane.
    void setRegionObserver(std::function<void(RegionNumber)> observer);

    // The pane's state, for tests and the program: read under uiLock, no display needed.
    const std::string& fileName() const { return fileName_; }
    const std::optional<std::string>& enteredProcedure() const;
    // True when a procedure was entered that the file lacks.
    bool enteredProcedureIsMissing() const;
    const std::vector<ShownLine>& shownLines() const;
    std::optional<RegionNumber> highlightedRegion() const;
    // Indices into shownLines() of the highlighted lines, ascending.
    const std::vector<std::size_t>& highlightedLines() const;
    const AnnotatedSource& source() const { return source_; }
    // What the pane's header says, in UTF-8: the file name as typed, then, after " — " (an em
    // dash between spaces), the entered procedure and the highlighted region with the file's
    // numbers of its lines, runs written with an en dash:
    //   "quicksort.c"                                  nothing entered
    //   "quicksort.c — Partition"                      entered, nothing asked for yet
    //   "quicksort.c — Partition — region 3, line 12"
    //   "quicksort.c — Partition — region 3, lines 12–14, 20"
    //   "quicksort.c — Partition — no region 7 in this file"
    //   "quicksort.pas — no procedure InsertionSort in this file"
    // The file name and the procedure are written printable (see PrintableText.h): a name
    // holding an escape sequence or a bidirectional control shows it as "\x1b" or "\u{202E}".
    // The widget shows the same text and gives it to assistive technology as its description.
    std::string headerText() const;

private:
    SourcePane(QWidget* view, AnnotatedSource source, std::string fileName,
               std::shared_ptr<SourceViewState> state);
    // Writes the header for the state just set; `askedRegion` is the region at() was asked for.
    // Costs time in proportion to the highlighted lines.
    void updateHeader(std::optional<RegionNumber> askedRegion);
    // Queues one update of the widget unless one is queued already.
    void scheduleRedraw();

    AnnotatedSource source_;
    std::string fileName_;
    std::function<void(RegionNumber)> regionObserver_;
    // Shared with the widget, which may outlive this object by a moment (Qt deletes it last).
    std::shared_ptr<SourceViewState> state_;
};

// Font zoom, shared by every pane: each step makes the text (and the header) one point larger,
// a negative step smaller; 0 is the desktop's size. The step is kept for the run only, never
// saved; panes made later (a Reparse) take it too. GUI thread only, with or without uiLock.

// The smallest and largest point size zoom goes to; steps beyond them are clamped.
inline constexpr int smallestZoomedPointSize = 6;
inline constexpr int largestZoomedPointSize = 72;

// Sets the zoom step and resizes the fonts of every live pane at once (each pane relays out
// its lines; costs time in proportion to the shown lines of all panes). The step is clamped so
// the text stays between smallestZoomedPointSize and largestZoomedPointSize.
void setZoomStep(int step);
// The current step, after clamping: 0 until setZoomStep changes it.
int zoomStep();
// One step larger, one step smaller, and back to the desktop's size.
void zoomIn();
void zoomOut();
void resetZoom();

} // namespace sourcepane
