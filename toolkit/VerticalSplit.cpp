// The split on QSplitters: one for the whole pane area, and in a grid one more for each row.
// Their own handles are the divider bars the user drags.
#include "VerticalSplit.h"

#include "Window.h"

#include <QList>
#include <QSplitter>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace toolkit {

namespace {

// Which split holds which element. Touched on the GUI thread only, like every split. Never
// destroyed, so a split destroyed at the process's end, in whatever order, still finds it.
std::map<const Element*, VerticalSplit*>& parents() {
    static auto* const registry = new std::map<const Element*, VerticalSplit*>;
    return *registry;
}

constexpr const char* gridRowName = "toolkit-grid-row";
// The weight setSizes gives every pane of a row or column, so that they share it equally.
constexpr int equalShare = 1000;
constexpr std::size_t panesInTheTopRow = 2;

constexpr std::array<std::pair<Arrangement, std::string_view>, 3> arrangementNames{{
    {Arrangement::Stacked, "stacked"},
    {Arrangement::Columns, "columns"},
    {Arrangement::Grid, "grid"},
}};

QSplitter* splitterOf(const Element& element) {
    return qobject_cast<QSplitter*>(element.widget());
}

bool isPanePosition(std::size_t position) {
    return position % 2 == 0;
}

QSplitter* makeSplitter(Qt::Orientation orientation) {
    auto* splitter = new QSplitter(orientation);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

// The grid's rows, top first, in the outer splitter's order (which its list of child objects
// does not keep); none outside a grid.
QList<QSplitter*> gridRowsOf(const QSplitter& outer) {
    QList<QSplitter*> rows;
    for (int index = 0; index < outer.count(); ++index) {
        auto* row = qobject_cast<QSplitter*>(outer.widget(index));
        if (row != nullptr && row->objectName() == QLatin1String(gridRowName)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void shareEqually(QSplitter& splitter) {
    splitter.setSizes(QList<int>(splitter.count(), equalShare));
}

// Where the pane at `paneIndex` stands: its splitter and its index there.
struct PaneSlot {
    QSplitter* splitter;
    int index;
};

// Where pane `paneIndex` stands in a grid of `rows`: the first two in the top row, the rest in
// the bottom one. The splitter is null when the grid lacks that row.
PaneSlot gridSlotOf(const QList<QSplitter*>& rows, std::size_t paneIndex) {
    const bool inTopRow = paneIndex < panesInTheTopRow;
    return {rows.value(inTopRow ? 0 : 1),
            static_cast<int>(inTopRow ? paneIndex : paneIndex - panesInTheTopRow)};
}

bool isGridShown(Arrangement arrangement, std::size_t paneCount) {
    return arrangement == Arrangement::Grid && paneCount > panesInTheTopRow;
}

} // namespace

std::string_view arrangementName(Arrangement arrangement) {
    for (const auto& [value, name] : arrangementNames) {
        if (value == arrangement) {
            return name;
        }
    }
    return {};
}

std::optional<Arrangement> arrangementNamed(std::string_view name) {
    for (const auto& [value, knownName] : arrangementNames) {
        if (knownName == name) {
            return value;
        }
    }
    return std::nullopt;
}

// The bar's own widget stands for it in the split's list of children but is never shown or
// put in a splitter: the splitters draw their handles between panes themselves, and the bar
// sets their thickness.
DividerBar::DividerBar(double size) : Element(new QWidget, Ownership::Owned), size_(size) {}

VerticalSplit::VerticalSplit(std::shared_ptr<Element> firstChild)
    : Element(makeSplitter(Qt::Vertical), Ownership::Owned) {
    QSplitter* splitter = splitterOf(*this);
    holdOnDrag(splitter);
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
        // Taken out first, so deleting the splitters does not delete the panes behind their
        // elements' backs: each pane's own element decides when its widget goes.
        QWidget* pane = child->widget();
        if (splitter != nullptr && pane != nullptr && splitter->isAncestorOf(pane)) {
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
    // Appended at the end of the area, which in a grid is not where the new pane belongs.
    if (arrangement_ == Arrangement::Grid) {
        placePanes();
    }
}

bool VerticalSplit::replaceChild(const Element& oldChild, std::shared_ptr<Element> newChild) {
    QSplitter* outer = splitterOf(*this);
    auto found = std::find_if(children_.begin(), children_.end(),
                              [&](const auto& child) { return child.get() == &oldChild; });
    if (outer == nullptr || newChild == nullptr || found == children_.end()) {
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
    // One pane for every other child; in a grid the first two fill the top row.
    const std::size_t paneIndex = position / 2;
    PaneSlot slot{outer, static_cast<int>(paneIndex)};
    if (isGridShown(arrangement_, paneCount())) {
        slot = gridSlotOf(gridRowsOf(*outer), paneIndex);
    }
    if (slot.splitter == nullptr) {
        return false;
    }
    const QList<int> sizes = slot.splitter->sizes();
    QWidget* oldPane = oldChild.widget();
    if (oldPane != nullptr && slot.splitter->indexOf(oldPane) == slot.index) {
        // replaceWidget hides the old pane and takes it out of the splitter (no parent).
        slot.splitter->replaceWidget(slot.index, newPane);
    } else {
        // The old pane's widget is already gone; its place is still the same index.
        slot.splitter->insertWidget(slot.index, newPane);
    }
    slot.splitter->setSizes(sizes);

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

void VerticalSplit::setArrangement(Arrangement arrangement) {
    if (arrangement == arrangement_) {
        return;
    }
    arrangement_ = arrangement;
    releaseHold();
    placePanes();
}

Arrangement VerticalSplit::nextArrangement() const {
    switch (arrangement_) {
    case Arrangement::Stacked:
        return Arrangement::Columns;
    case Arrangement::Columns:
        return isGridShown(Arrangement::Grid, paneCount()) ? Arrangement::Grid
                                                           : Arrangement::Stacked;
    case Arrangement::Grid:
        break;
    }
    return Arrangement::Stacked;
}

std::size_t VerticalSplit::panesAcross() const {
    switch (arrangement_) {
    case Arrangement::Stacked:
        return 1;
    case Arrangement::Columns:
        break;
    case Arrangement::Grid:
        return std::min(paneCount(), panesInTheTopRow);
    }
    return paneCount();
}

PaneRows VerticalSplit::paneRows() const {
    const std::size_t count = paneCount();
    PaneRows rows;
    if (arrangement_ == Arrangement::Stacked) {
        for (std::size_t pane = 0; pane < count; ++pane) {
            rows.push_back({pane});
        }
        return rows;
    }
    if (!isGridShown(arrangement_, count)) {
        rows.emplace_back();
        for (std::size_t pane = 0; pane < count; ++pane) {
            rows.back().push_back(pane);
        }
        return rows;
    }
    rows.resize(2);
    for (std::size_t pane = 0; pane < count; ++pane) {
        rows[pane < panesInTheTopRow ? 0 : 1].push_back(pane);
    }
    return rows;
}

RoomPlan VerticalSplit::planByNeed(const std::vector<PaneNeed>& needs, QSize area) const {
    const QSplitter* outer = splitterOf(*this);
    const int handle = outer != nullptr ? outer->handleWidth() : 0;
    return shareRoom(area, handle, paneRows(), needs);
}

void VerticalSplit::shareByNeed(const std::vector<PaneNeed>& needs) {
    QSplitter* outer = splitterOf(*this);
    if (outer == nullptr || heldByHand_ || needs.size() != paneCount()) {
        return;
    }
    const RoomPlan plan = planByNeed(needs, outer->size());
    const PaneRows rows = paneRows();
    const auto widthsOf = [&](const std::vector<std::size_t>& row) {
        QList<int> widths;
        for (const std::size_t pane : row) {
            widths.push_back(plan.panes[pane].width());
        }
        return widths;
    };
    const auto setIfChanged = [](QSplitter& splitter, const QList<int>& sizes) {
        if (splitter.sizes() != sizes) {
            splitter.setSizes(sizes);
        }
    };
    if (arrangement_ == Arrangement::Stacked) {
        setIfChanged(*outer, QList<int>(plan.rowHeights.begin(), plan.rowHeights.end()));
        return;
    }
    if (rows.size() == 1) {
        setIfChanged(*outer, widthsOf(rows.front()));
        return;
    }
    setIfChanged(*outer, QList<int>(plan.rowHeights.begin(), plan.rowHeights.end()));
    const QList<QSplitter*> gridRows = gridRowsOf(*outer);
    for (qsizetype row = 0; row < gridRows.size() && row < static_cast<qsizetype>(rows.size());
         ++row) {
        setIfChanged(*gridRows[row], widthsOf(rows[static_cast<std::size_t>(row)]));
    }
}

std::vector<QSize> VerticalSplit::paneSizes() const {
    std::vector<QSize> sizes;
    for (std::size_t position = 0; position < children_.size(); position += 2) {
        const QWidget* pane = children_[position]->widget();
        sizes.push_back(pane != nullptr ? pane->size() : QSize());
    }
    return sizes;
}

// Only a drag by hand moves a bar this way; setSizes does not.
void VerticalSplit::holdOnDrag(QSplitter* splitter) {
    if (splitter == nullptr) {
        return;
    }
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [this] { heldByHand_ = true; });
}

std::size_t VerticalSplit::paneCount() const {
    return (children_.size() + 1) / 2;
}

void VerticalSplit::placePanes() {
    QSplitter* outer = splitterOf(*this);
    if (outer == nullptr) {
        return;
    }
    std::vector<QWidget*> panes;
    for (std::size_t position = 0; position < children_.size(); position += 2) {
        if (QWidget* pane = children_[position]->widget()) {
            panes.push_back(pane);
        }
    }
    QList<QSplitter*> rows = gridRowsOf(*outer);
    if (!isGridShown(arrangement_, panes.size())) {
        outer->setOrientation(arrangement_ == Arrangement::Stacked ? Qt::Vertical : Qt::Horizontal);
        for (std::size_t index = 0; index < panes.size(); ++index) {
            outer->insertWidget(static_cast<int>(index), panes[index]);
            panes[index]->show();
        }
        qDeleteAll(rows); // empty by now
        shareEqually(*outer);
        return;
    }
    outer->setOrientation(Qt::Vertical);
    while (rows.size() < 2) {
        QSplitter* row = makeSplitter(Qt::Horizontal);
        row->setObjectName(QLatin1String(gridRowName));
        holdOnDrag(row);
        outer->addWidget(row);
        rows.push_back(row);
    }
    for (int index = 0; index < rows.size(); ++index) {
        QSplitter* row = rows[index];
        row->setHandleWidth(outer->handleWidth());
        outer->insertWidget(index, row);
        row->show();
    }
    for (std::size_t index = 0; index < panes.size(); ++index) {
        const PaneSlot slot = gridSlotOf(rows, index);
        slot.splitter->insertWidget(slot.index, panes[index]);
        panes[index]->show();
    }
    for (QSplitter* row : rows) {
        shareEqually(*row);
    }
    shareEqually(*outer);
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
