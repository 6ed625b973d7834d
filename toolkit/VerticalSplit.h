// A container that stacks panes top to bottom, with draggable bars between them.
#pragma once

#include "Element.h"

#include <memory>
#include <vector>

namespace toolkit {

// A thin bar between two stacked panes that the user can drag to share the room differently.
// Its size is in layout units (see Window.h).
class DividerBar : public Element {
public:
    explicit DividerBar(double size);
    double size() const { return size_; }

private:
    double size_;
};

// Stacks its children top to bottom in the order given: pane, bar, pane, bar, ... The split
// keeps the children it is given (shared with whoever else holds them) until they are replaced
// or the split is destroyed. A destroyed split first takes its panes' widgets out, so they live
// on with their elements. The bars are drawn by the split itself between its panes, as thick as
// the last bar added. GUI thread only.
class VerticalSplit : public Element {
public:
    explicit VerticalSplit(std::shared_ptr<Element> firstChild);
    ~VerticalSplit() override;

    // Appends both at the bottom, bar first.
    void addChildren(std::shared_ptr<DividerBar> bar, std::shared_ptr<Element> child);

    // Puts `newChild` exactly in `oldChild`'s place, between the same bars, keeping its share of
    // the height. The split lets go of `oldChild`; its widget is hidden and taken out of the
    // split (its own element decides when it is deleted). Returns false (and changes nothing)
    // when `oldChild` is not a pane of this split (a bar cannot be replaced) or `newChild` has
    // no widget.
    bool replaceChild(const Element& oldChild, std::shared_ptr<Element> newChild);

    // The children top to bottom, bars included.
    std::vector<const Element*> children() const;

private:
    std::vector<std::shared_ptr<Element>> children_;
};

// The split that holds `element`, or null when it stands in none.
VerticalSplit* parentOf(const Element& element);

// `container.replaceChild(oldChild, newChild)`, in the toolkit's free-function form.
bool replaceChild(VerticalSplit& container, const Element& oldChild,
                  std::shared_ptr<Element> newChild);

} // namespace toolkit
