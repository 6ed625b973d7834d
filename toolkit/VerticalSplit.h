// A container that arranges panes stacked, in columns or in a grid, with draggable bars between.
#pragma once

#include "Element.h"
#include "RoomShares.h"

#include <QSize>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QSplitter;

namespace toolkit {

// A thin bar between two neighbouring panes that the user can drag to share the room
// differently. Its size is in layout units (see Window.h).
class DividerBar : public Element {
public:
    explicit DividerBar(double size);
    double size() const { return size_; }

private:
    double size_;
};

// How a split places its panes, in their order:
//  - Stacked: top to bottom;
//  - Columns: left to right;
//  - Grid: two rows, the first two panes side by side in the top row and the others (one or
//    two) in the bottom row, a single third pane across its whole width. With fewer than three
//    panes a grid is the same as columns.
enum class Arrangement { Stacked, Columns, Grid };

// The arrangement's name as the settings keep it: "stacked", "columns", "grid".
std::string_view arrangementName(Arrangement arrangement);
// The arrangement of that name; nothing for any other text.
std::optional<Arrangement> arrangementNamed(std::string_view name);

// Holds its children in the order given: pane, bar, pane, bar, ..., and shows the panes in its
// arrangement (stacked until told otherwise), with a bar the user can drag between every two
// neighbours, also between the rows of a grid. The split keeps the children it is given (shared
// with whoever else holds them) until they are replaced or the split is destroyed. A destroyed
// split first takes its panes' widgets out, so they live on with their elements. The bars are
// drawn by the split itself, as thick as the last bar added. Its widget is the whole pane area,
// one widget that a window may hold with other things beside it. GUI thread only.
class VerticalSplit : public Element {
public:
    explicit VerticalSplit(std::shared_ptr<Element> firstChild);
    ~VerticalSplit() override;

    // Appends both at the end, bar first.
    void addChildren(std::shared_ptr<DividerBar> bar, std::shared_ptr<Element> child);

    // Puts `newChild` exactly in `oldChild`'s place, between the same bars, keeping its share of
    // the room, in any arrangement. The split lets go of `oldChild`; its widget is hidden and
    // taken out of the split (its own element decides when it is deleted). Returns false (and
    // changes nothing) when `oldChild` is not a pane of this split (a bar cannot be replaced) or
    // `newChild` has no widget.
    bool replaceChild(const Element& oldChild, std::shared_ptr<Element> newChild);

    // The children in order, bars included.
    std::vector<const Element*> children() const;

    // Places the panes anew in `arrangement`, each pane of a row or column an equal share. The
    // panes keep their order and stay the split's children; nothing happens when the split is
    // already so arranged. Costs a relayout of the panes.
    void setArrangement(Arrangement arrangement);
    Arrangement arrangement() const { return arrangement_; }
    // The arrangement after the current one in the cycle stacked, columns, grid, back to stacked;
    // the grid only for three or four panes, where it differs from columns.
    Arrangement nextArrangement() const;
    // How many panes stand side by side in the widest row: 1 stacked, all of them in columns,
    // at most 2 in a grid.
    std::size_t panesAcross() const;

    // The panes (by their order among the children, bars not counted) in the rows the
    // arrangement puts them in: stacked, a row each; columns, one row; a grid, two.
    PaneRows paneRows() const;
    // The room each pane would get in an area of `area` pixels, shared by `needs` (one for each
    // pane, in order; see shareRoom), with this split's bars between them. Changes nothing.
    RoomPlan planByNeed(const std::vector<PaneNeed>& needs, QSize area) const;
    // Shares the split's room among its panes by `needs`, as planByNeed plans it for the split's
    // size now, unless a bar has been dragged by hand since the arrangement was last set or
    // releaseHold was last called: then the panes keep the sizes the user gave them. Costs a
    // relayout of the panes when their sizes change.
    void shareByNeed(const std::vector<PaneNeed>& needs);
    // Whether the user has dragged a bar since then.
    bool isHeldByHand() const { return heldByHand_; }
    // From now on shareByNeed shares the room again, until the next drag.
    void releaseHold() { heldByHand_ = false; }
    // Each pane's size now, in order.
    std::vector<QSize> paneSizes() const;

private:
    std::size_t paneCount() const;
    // Puts every pane where the arrangement wants it.
    void placePanes();
    // Marks the split held once the user drags one of `splitter`'s bars.
    void holdOnDrag(QSplitter* splitter);

    std::vector<std::shared_ptr<Element>> children_;
    Arrangement arrangement_ = Arrangement::Stacked;
    bool heldByHand_ = false;
};

// The split that holds `element`, or null when it stands in none.
VerticalSplit* parentOf(const Element& element);

// `container.replaceChild(oldChild, newChild)`, in the toolkit's free-function form.
bool replaceChild(VerticalSplit& container, const Element& oldChild,
                  std::shared_ptr<Element> newChild);

} // namespace toolkit
