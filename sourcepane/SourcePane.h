// The source pane: one annotated file shown in a window element, driven procedure by procedure.
#pragma once

#include "AnnotatedSource.h"

#include "io/BaseWriter.h"
#include "io/SourceStream.h"
#include "toolkit/Element.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sourcepane {

// The look a pane takes. `Desktop`, the default setting, takes the desktop's fixed-width font
// and palette.
enum class PaneSetting { Desktop };

// What the second argument of enter() and at() asks for. The program always passes 0, which is
// `Centre`: scroll so the shown lines are in view, centred when they fit.
enum class ScrollMode { Centre = 0 };

// A pane that shows one source file's procedures and regions. Its state (entered procedure,
// shown lines, highlighted region) changes at once under the caller's lock; the widget follows on
// the GUI thread (see toolkit::queueLockedUpdate), so every operation may be called from the
// timer thread as long as the caller holds uiLock.
class SourcePane : public toolkit::Element {
public:
    // Reads the whole stream and parses it; complaints go to `errorWriter` through putText.
    // `naturalHeightInLines` (the program passes 20) is the pane's natural height in text lines.
    // `extra` must be null: no extra element is supported. Throws io::OsError when reading fails
    // (a directory, say); nothing is then written to `errorWriter` beyond what was read.
    // GUI thread only.
    static std::unique_ptr<SourcePane> create(io::SourceStream& stream, io::BaseWriter& errorWriter,
                                              PaneSetting setting, int naturalHeightInLines,
                                              toolkit::Element* extra);
    ~SourcePane() override;

    // The file's procedure names in file order; the regions of one of them (empty if none).
    std::vector<std::string> listNames() const;
    std::vector<RegionNumber> listRegions(const std::string& name) const;

    // Empties the pane.
    void clear();
    // Shows that procedure alone; a procedure the file lacks shows an empty pane with a note.
    void enter(const std::string& name, int scrollMode);
    // Highlights every line of that region of the entered procedure and scrolls them into view;
    // removes the previous highlight. A region the entered procedure lacks leaves none.
    void at(RegionNumber region, int scrollMode);

    // The pane's state, for tests and the widget: readable under uiLock without a display.
    const std::string& fileName() const { return fileName_; }
    const std::optional<std::string>& enteredProcedure() const { return entered_; }
    bool enteredProcedureIsMissing() const { return entered_ && !source_.hasProcedure(*entered_); }
    const std::vector<ShownLine>& shownLines() const { return shownLines_; }
    std::optional<RegionNumber> highlightedRegion() const { return highlighted_; }
    // Indices into shownLines() of the highlighted lines, ascending.
    const std::vector<std::size_t>& highlightedLines() const { return highlightedLines_; }
    const AnnotatedSource& source() const { return source_; }

private:
    SourcePane(QWidget* view, AnnotatedSource source, std::string fileName);
    void scheduleRedraw();

    AnnotatedSource source_;
    std::string fileName_;
    std::optional<std::string> entered_;
    std::vector<ShownLine> shownLines_;
    std::optional<RegionNumber> highlighted_;
    std::vector<std::size_t> highlightedLines_;
    class View;
    View* view_ = nullptr;
};

} // namespace sourcepane
