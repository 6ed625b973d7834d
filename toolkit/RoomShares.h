// How the room of a split is shared among its panes by what each needs: no widgets, no display.
#pragma once

#include <QSize>

#include <cstddef>
#include <vector>

namespace toolkit {

// What a pane asks of the room along one direction, in pixels.
struct Extent {
    int frame = 0;   // taken whatever it shows: its header, margins, gutter
    int content = 0; // what it shows: its lines, or its longest line
    int least = 0;   // the content room it keeps however little it shows (5 lines, 30 columns)
    // The pane takes frame + content exactly, neither more nor less: a pane that shows a note
    // and no lines.
    bool exact = false;

    int whole() const { return frame + content; }
};

// What a pane asks for across (its width) and down (its height).
struct PaneNeed {
    Extent across;
    Extent down;
};

// Panes in rows: the rows top to bottom, each row's panes left to right, as indices into the
// needs. Stacked panes are rows of one pane each; columns are one row.
using PaneRows = std::vector<std::vector<std::size_t>>;

// The room each pane gets, and each row.
struct RoomPlan {
    std::vector<QSize> panes; // by pane index
    std::vector<int> rowHeights;
};

// Shares `area` among the panes of `rows`, `handle` pixels lost between every two rows and
// every two panes of a row. Along each direction (the rows' heights, the widths in each row) an
// exact pane takes its whole need and every other pane its frame and a share of what is left
// in proportion to its content, but no less than its least content; with nothing to share by
// (no content anywhere), equal shares. A least share yields where it would cost another pane
// part of its content: with room for every content but not for every least, each pane gets its
// content and those below their least share what is over. A row needs what its neediest pane
// needs. Room left over when every pane is exact goes to them equally, so the area is always
// filled; room too small for every least share is shared in proportion to them. Costs a few
// passes over the panes.
RoomPlan shareRoom(QSize area, int handle, const PaneRows& rows,
                   const std::vector<PaneNeed>& needs);

// Shares `room` along one direction among `extents` as described above: the sizes, frames
// included, adding up to `room` (when it is positive).
std::vector<int> shareAlong(int room, const std::vector<Extent>& extents);

} // namespace toolkit
