// The source pane: one annotated file shown in a window element, driven procedure by procedure.
#pragma once

#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/annotations/PaneModel.h"

#include "io/BaseWriter.h"
#include "io/SourceStream.h"
#include "toolkit/Element.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sourcepane {

// The look a pane takes. `Desktop`, the default setting and the only one, takes the desktop's
// fixed-width font (QFontDatabase::systemFont(QFontDatabase::FixedFont)) and the desktop's
// palette; the highlight uses the palette's Highlight and HighlightedText colours, so it stays
// visible in light and dark palettes alike.
enum class PaneSetting { Desktop };

// A pane that shows one source file's procedures and regions: a PaneModel, which owns what the
// pane shows, and the widget that draws it (SourceView). The model changes at once under the
// caller's lock; the widget follows on the GUI thread with a snapshot of it (see
// toolkit::queueGuarded), so every operation may be called from the timer thread as long as the
// caller holds uiLock. The model indexes the entered procedure's lines once (see
// ProcedureLines.h) and the widget draws the lines in view from that index, so enter() costs one
// pass over the procedure's bytes, and at() and what is drawn cost what is on screen.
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
    // The same for a file read already (see readFilesTogether): a pane of `source`, the file
    // opened as `fileName`. The caller has told what the read said; this writes to
    // `errorWriter` only what the other writes after the complaints (a warning of a language
    // asked for that has no colours).
    static std::unique_ptr<SourcePane> create(AnnotatedSource source, const std::string& fileName,
                                              io::BaseWriter& errorWriter, PaneSetting setting,
                                              int naturalHeightInLines, toolkit::Element* extra);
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
    // Costs one pass over the procedure's bytes (see PaneModel::enter).
    void enter(const std::string& name, ScrollMode scrollMode);
    // Highlights every line of that region of the entered procedure and scrolls them into view
    // (see ScrollMode); removes the previous highlight. A region the entered procedure lacks,
    // or no procedure entered, leaves no highlight and the scroll position as it was. The
    // highlight stays until the next at(), enter() or clear(). Costs a look-up in the region
    // index, not a walk over the procedure.
    void at(RegionNumber region, ScrollMode scrollMode);

    // Where the walk-through stands, shown in the header after the region (see
    // PaneModel::headerText) and told to screen readers; the program sets it after each step.
    // clear() and enter() drop it. The same position again changes nothing. May be called from
    // any thread with uiLock held, as at() may.
    void setStepPosition(const std::optional<StepPosition>& position);

    // Dims the lines outside the highlighted region, or stops (see Dimming), and redraws. Kept
    // through clear(), enter() and at(). Thread and lock as for setStepPosition.
    void setDimming(Dimming dimming);

    // Calls `observer` with the region number of every later at(), first thing in at(): on the
    // caller's thread and under its lock, whether or not the entered procedure has that region.
    // One observer at a time; an empty function removes it. For tests that follow what the
    // program asks of each pane.
    void setRegionObserver(std::function<void(RegionNumber)> observer);

    // What the pane shows, for the program, tests and other front ends: read under uiLock, no
    // display needed. The widget shows the model's header text and gives it to assistive
    // technology as its description.
    const PaneModel& model() const { return *model_; }

private:
    SourcePane(QWidget* view, std::shared_ptr<PaneModel> model);
    // Queues one update of the widget with the model's snapshot, unless one is queued already.
    void scheduleRedraw(bool redrawQueued);

    // Shared with the widget's queued update, so that the update refers to nothing of the pane
    // itself: should it ever run after the pane is gone, it still finds the model whole.
    std::shared_ptr<PaneModel> model_;
    std::string redrawName_; // how a failed redraw is named in the failure message
    std::function<void(RegionNumber)> regionObserver_;
};

} // namespace sourcepane
