// The list browser's widget and the list of texts it shows.
#include "ListBrowserView.h"

#include "StringConversion.h"

#include <QAbstractListModel>

#include <utility>

namespace toolkit {

// The texts, one a row, shown as UTF-8 (bytes that are not UTF-8 as U+FFFD).
class CellTexts : public QAbstractListModel {
public:
    explicit CellTexts(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: only the root, an invalid index, has rows, and a cell has none below it.
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const bool shown =
            role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole;
        // Other roles, such as font or colour, get an empty value, which leaves the view to its
        // defaults.
        if (!shown || !index.isValid() || index.row() >= static_cast<int>(texts_.size())) {
            return {};
        }
        return toQString(texts_[static_cast<std::size_t>(index.row())]);
    }

    int count() const { return static_cast<int>(texts_.size()); }

    void remove(int first, int end) {
        // Qt counts the last row in, while `end` is one past it: removing [2, 5) announces rows 2
        // to 4. The call comes before the erase so that the view can adjust its selection while
        // the old rows still exist.
        beginRemoveRows({}, first, end - 1);
        texts_.erase(texts_.begin() + first, texts_.begin() + end);
        endRemoveRows();
    }
    void insert(int row, int count) {
        // Inserting 3 cells before row 5 announces rows 5 to 7, so `count` must be at least 1.
        beginInsertRows({}, row, row + count - 1);
        texts_.insert(texts_.begin() + row, static_cast<std::size_t>(count), std::string());
        endInsertRows();
    }
    void replace(std::vector<std::string> texts) {
        beginResetModel();
        texts_ = std::move(texts);
        endResetModel();
    }
    void set(int row, std::string_view text) {
        texts_[static_cast<std::size_t>(row)] = text;
        const QModelIndex changed = index(row);
        // The rows stay the same, so the selection is kept and the view only has to refresh this
        // cell.
        emit dataChanged(changed, changed);
    }

private:
    std::vector<std::string> texts_;
};

// The base is built before `cells_`, so the view can already serve as the model's parent.
ListBrowserView::ListBrowserView(QWidget* parent) : QListView(parent), cells_(new CellTexts(this)) {
    setModel(cells_);
}

int ListBrowserView::count() const {
    return cells_->count();
}

void ListBrowserView::removeCells(int first, int end) {
    cells_->remove(first, end);
}

void ListBrowserView::insertCells(int row, int count) {
    cells_->insert(row, count);
}

void ListBrowserView::replaceCells(std::vector<std::string> texts) {
    cells_->replace(std::move(texts));
}

void ListBrowserView::setText(int row, std::string_view text) {
    cells_->set(row, text);
}

} // namespace toolkit
