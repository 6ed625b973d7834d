// The list browser's cell operations on a QListWidget.
#include "ListBrowser.h"

#include "StringConversion.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace toolkit {

namespace {

QListWidget* listOf(const Element& element) {
    return qobject_cast<QListWidget*>(element.widget());
}

bool isCellIndex(const QListWidget& list, int index) {
    return index >= 0 && index < list.count();
}

} // namespace

// The action attached to a browser fires only from user input (see attachAction), so none of
// these operations has to block signals or guard against running it.

ListBrowser::ListBrowser(QWidget* listWidget) : Element(listWidget, Ownership::Borrowed) {}

int ListBrowser::count() const {
    const QListWidget* list = listOf(*this);
    return list == nullptr ? 0 : list->count();
}

std::optional<int> ListBrowser::firstSelected() const {
    const QListWidget* list = listOf(*this);
    if (list == nullptr) {
        return std::nullopt;
    }
    // The selection model lists cells in the order they were selected, not by index.
    std::optional<int> first;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
        if (!first || index.row() < *first) {
            first = index.row();
        }
    }
    return first;
}

void ListBrowser::selectNone() {
    if (QListWidget* list = listOf(*this)) {
        list->clearSelection();
    }
}

void ListBrowser::removeCells(int index, int count) {
    QListWidget* list = listOf(*this);
    if (list == nullptr || count <= 0) {
        return;
    }
    // 64 bits, so that a count of INT_MAX from a non-zero index cannot overflow.
    const std::int64_t first = std::max(index, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{index} + count, list->count());
    if (first == 0 && end == list->count()) {
        list->clear();
        return;
    }
    // From the back, so the rows still to remove keep their numbers.
    for (std::int64_t row = end - 1; row >= first; --row) {
        delete list->takeItem(static_cast<int>(row));
    }
}

void ListBrowser::insertCells(int index, int count) {
    QListWidget* list = listOf(*this);
    if (list == nullptr || count <= 0) {
        return;
    }
    const int row = std::clamp(index, 0, list->count());
    list->insertItems(row, QStringList(count, QString()));
}

void ListBrowser::setValue(int index, std::string_view text) {
    QListWidget* list = listOf(*this);
    if (list == nullptr || !isCellIndex(*list, index)) {
        return;
    }
    list->item(index)->setText(toQString(text));
}

std::string ListBrowser::value(int index) const {
    const QListWidget* list = listOf(*this);
    if (list == nullptr || !isCellIndex(*list, index)) {
        return {};
    }
    return list->item(index)->text().toStdString();
}

void ListBrowser::selectOnly(int index) {
    QListWidget* list = listOf(*this);
    if (list == nullptr) {
        return;
    }
    if (!isCellIndex(*list, index)) {
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

} // namespace toolkit
