// The list browser's cell operations on its view's list of texts.
#include "ListBrowser.h"

#include "ListBrowserView.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace toolkit {

namespace {

ListBrowserView* viewOf(const Element& element) {
    return qobject_cast<ListBrowserView*>(element.widget());
}

bool isCellIndex(const ListBrowserView& view, int index) {
    return index >= 0 && index < view.count();
}

} // namespace

// The action attached to a browser fires only from user input (see attachAction), so none of
// these operations has to block signals or guard against running it.

ListBrowser::ListBrowser(QWidget* listWidget) : Element(listWidget, Ownership::Borrowed) {}

int ListBrowser::count() const {
    const ListBrowserView* view = viewOf(*this);
    return view == nullptr ? 0 : view->count();
}

std::optional<int> ListBrowser::firstSelected() const {
    const ListBrowserView* view = viewOf(*this);
    if (view == nullptr) {
        return std::nullopt;
    }
    // The selection model lists cells in the order they were selected, not by index.
    std::optional<int> first;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        if (!first || index.row() < *first) {
            first = index.row();
        }
    }
    return first;
}

void ListBrowser::selectNone() {
    if (ListBrowserView* view = viewOf(*this)) {
        view->clearSelection();
    }
}

void ListBrowser::removeCells(int index, int count) {
    ListBrowserView* view = viewOf(*this);
    if (view == nullptr || count <= 0) {
        return;
    }
    // 64 bits, so that a count of INT_MAX from a non-zero index cannot overflow.
    const std::int64_t first = std::max(index, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{index} + count, view->count());
    if (first >= end) {
        return;
    }
    view->removeCells(static_cast<int>(first), static_cast<int>(end));
}

void ListBrowser::insertCells(int index, int count) {
    ListBrowserView* view = viewOf(*this);
    if (view == nullptr || count <= 0) {
        return;
    }
    view->insertCells(std::clamp(index, 0, view->count()), count);
}

void ListBrowser::replaceCells(std::vector<std::string> texts) {
    if (ListBrowserView* view = viewOf(*this)) {
        view->replaceCells(std::move(texts));
    }
}

void ListBrowser::setValue(int index, std::string_view text) {
    ListBrowserView* view = viewOf(*this);
    if (view == nullptr || !isCellIndex(*view, index)) {
        return;
    }
    view->setText(index, text);
}

std::string ListBrowser::value(int index) const {
    const ListBrowserView* view = viewOf(*this);
    if (view == nullptr || !isCellIndex(*view, index)) {
        return {};
    }
    // Shown as UTF-8: bytes that are not come back as U+FFFD, as the view shows them.
    return view->model()->index(index, 0).data().toString().toStdString();
}

void ListBrowser::selectOnly(int index) {
    ListBrowserView* view = viewOf(*this);
    if (view == nullptr) {
        return;
    }
    if (!isCellIndex(*view, index)) {
        view->clearSelection();
        return;
    }
    view->selectionModel()->setCurrentIndex(view->model()->index(index, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

} // namespace toolkit
