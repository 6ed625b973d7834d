// The vertical split on a QSplitter, whose own handles are the divider bars the user drags.
#include "VerticalSplit.h"

#include "Window.h"

#include <QList>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <map>

namespace toolkit {

namespace {

// Which split holds which element. Touched on the GUI thread only, like every split. Never
// destroyed, so a split destroyed at the process's end, in whatever order, still finds it.
std::map<const Element*, VerticalSplit*>& parents() {
    static auto* const registry = new std::map<const Element*, VerticalSplit*>;
    return *registry;
}

QSplitter* splitterOf(const Element& element) {
    return qobject_cast<QSplitter*>(element.widget());
}

bool isPanePosition(std::size_t position) {
    return position % 2 == 0;
}

} // namespace

// The bar's own widget stands for it in the split's list of children but is never shown or
// put in the splitter: the splitter draws its handles between panes itself, and the bar sets
// their thickness.
DividerBar::DividerBar(double size) : Element(new QWidget, Ownership::Owned), size_(size) {}

VerticalSplit::VerticalSplit(std::shared_ptr<Element> firstChild)
    : Element(new QSplitter(Qt::Vertical), Ownership::Owned) {
    QSplitter* splitter = splitterOf(*this);
    splitter->setChildrenCollapsible(false);
    if (firstChild == nullptr) {
        return;
    }
    if (QWidget* pane = firstChild->widget()) {
        splitter->addWidget(pane);
    }
    parents()[firstChild.get()] = this;
    children_.push_back(std::move(firstChild));
}

VerticalSplit::~VerticalSplit() {
    QSplitter* splitter = splitterOf(*this);
    for (const std::shared_ptr<Element>& child : children_) {
        parents().erase(child.get());
        // Taken out first, so deleting the splitter does not delete the panes behind their
        // elements' backs: each pane's own element decides when its widget goes.
        QWidget* pane = child->widget();
        if (splitter != nullptr && pane != nullptr && pane->parentWidget() == splitter) {
            pane->hide();
            pane->setParent(nullptr);
        }
    }
}

void VerticalSplit::addChildren(std::shared_ptr<DividerBar> bar, std::shared_ptr<Element> child) {
    QSplitter* splitter = splitterOf(*this);
    if (splitter == nullptr || bar == nullptr || child == nullptr) {
        return;
    }
    splitter->setHandleWidth(unitsToPixels(bar->size()));
    if (QWidget* pane = child->widget()) {
        splitter->addWidget(pane);
    }
    parents()[bar.get()] = this;
    parents()[child.get()] = this;
    children_.push_back(std::move(bar));
    children_.push_back(std::move(child));
}

bool VerticalSplit::replaceChild(const Element& oldChild, std::shared_ptr<Element> newChild) {
    QSplitter* splitter = splitterOf(*this);
    auto found = std::find_if(children_.begin(), children_.end(),
                              [&](const auto& child) { return child.get() == &oldChild; });
    if (splitter == nullptr || newChild == nullptr || found == children_.end()) {
        return false;
    }
    const auto position = static_cast<std::size_t>(found - children_.begin());
    // Only a pane can be swapped; putting a pane where a bar stands would break the alternation.
    if (!isPanePosition(position) || newChild.get() == &oldChild) {
        return isPanePosition(position);
    }
    QWidget* newPane = newChild->widget();
    if (newPane == nullptr) {
        return false;
    }
    // Panes sit in the splitter in the split's order, one for every other child.
    const int paneIndex = static_cast<int>(position / 2);
    const QList<int> sizes = splitter->sizes();
    QWidget* oldPane = oldChild.widget();
    if (oldPane != nullptr && splitter->indexOf(oldPane) == paneIndex) {
        // replaceWidget hides the old pane and takes it out of the splitter (no parent).
        splitter->replaceWidget(paneIndex, newPane);
    } else {
        // The old pane's widget is already gone; its place is still the same index.
        splitter->insertWidget(paneIndex, newPane);
    }
    splitter->setSizes(sizes);

    parents().erase(&oldChild);
    parents()[newChild.get()] = this;
    *found = std::move(newChild); // may drop the last reference to oldChild: used no more below
    return true;
}

std::vector<const Element*> VerticalSplit::children() const {
    std::vector<const Element*> result;
    result.reserve(children_.size());
    for (const std::shared_ptr<Element>& child : children_) {
        result.push_back(child.get());
    }
    return result;
}

VerticalSplit* parentOf(const Element& element) {
    auto found = parents().find(&element);
    return found == parents().end() ? nullptr : found->second;
}

bool replaceChild(VerticalSplit& container, const Element& oldChild,
                  std::shared_ptr<Element> newChild) {
    return container.replaceChild(oldChild, std::move(newChild));
}

} // namespace toolkit
