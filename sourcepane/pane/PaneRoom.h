// The views window's room shared among its panes by what each shows, and their text fitted to it.
#pragma once

#include "toolkit/Element.h"
#include "toolkit/RoomShares.h"
#include "toolkit/VerticalSplit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace sourcepane {

// How the panes' text is sized: at the size chosen with the zoom keys (see Zoom.h), or, "fit",
// as large as lets every pane show all the lines it shows whole.
enum class TextSizing { Chosen, Fit };

// Keeps the panes of `split` sharing its room by need (see toolkit::VerticalSplit::shareByNeed:
// stacked by their lines, side by side by their widest lines, a pane that lacks the procedure
// no more than its header and note), and with TextSizing::Fit their text at the largest step at
// which every pane, in the room it would get, shows all its shown lines whole; one step for all,
// so the smallest of their fits, and never below the desktop's size (step 0): a procedure too
// tall for its pane even then keeps that size and scrolls. Fit keeps room below the panes for
// the tallest of the walk's captions (see setCaptions and CaptionBar), so the text keeps its
// size from step to step. While the user holds the split's bars where they dragged them, fit fits
// the panes as they stand.
//
// It follows every change of the window's size (full screen too) and of a pane's by itself;
// the program asks it again after whatever changes what the panes show (requestUpdate): a pick,
// a Reparse, an arrangement. GUI thread only, but requestUpdate.
class PaneRoom {
public:
    // `window` is the element whose widget holds `split` with the caption bar below it (a
    // toolkit::AreaWithBar); both must outlive this. The panes are the split's children that
    // are SourcePanes; any other child counts as showing nothing.
    PaneRoom(toolkit::VerticalSplit& split, toolkit::Element& window);
    ~PaneRoom();
    PaneRoom(const PaneRoom&) = delete;
    PaneRoom& operator=(const PaneRoom&) = delete;

    // Chosen until set. Chosen gives the panes the zoom step at once; Fit fits them with the
    // next update, which it asks for.
    void setTextSizing(TextSizing sizing);
    TextSizing textSizing() const { return sizing_; }

    // The captions of every step of the procedure entered, UTF-8; fit keeps room for the one
    // that wraps tallest, at most toolkit::AreaWithBar::barShare of the window.
    void setCaptions(std::vector<std::string> captions);

    // Shares the room and fits the text again on the GUI thread a moment later, through
    // toolkit::queueGuarded; any number of requests before it runs make one update. Any thread,
    // with uiLock held.
    void requestUpdate();
    // The same at once. GUI thread, with uiLock held. Costs a few font look-ups for each pane
    // (up to eight sizes tried, by halving), a layout of each caption at each size, and a relayout
    // of the panes when their room or text size changes.
    void update();

    // The step fit would choose now (see the class comment), whatever the sizing is; what update
    // gives the panes while it is Fit.
    int fitStep() const;

    // Whether an update has been asked for and has not run yet: for whoever waits for the room
    // to settle (a benchmark). GUI thread, or uiLock held.
    bool isUpdatePending() const { return updateQueued_; }

private:
    std::vector<toolkit::PaneNeed> needsAt(int step) const;
    bool fitsAt(int step) const;
    int captionRoomAt(int step) const;

    toolkit::VerticalSplit& split_;
    toolkit::Element& window_;
    TextSizing sizing_ = TextSizing::Chosen;
    std::vector<std::string> captions_;
    // Watches the window's and the panes' sizes, and is the context of the queued update.
    std::unique_ptr<QObject> watcher_;
    bool updateQueued_ = false;
};

} // namespace sourcepane
