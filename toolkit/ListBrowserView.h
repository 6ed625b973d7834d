// The list browser's widget: a list view over the program's own list of texts.
#pragma once

#include <QListView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class CellTexts;

// What a layout's QListWidget becomes when its form is loaded (see loadForm): a QListView whose
// model is a plain list of UTF-8 texts, made into Qt's strings only for the cells the view
// draws or is asked about, so a hundred thousand names cost their bytes and one vector, not an
// item object and a string each. The layout's properties of a list view apply to it as they
// would to a QListWidget; a QListWidget's own (its cells, currentRow, sortingEnabled) are not
// read. GUI thread only.
class ListBrowserView : public QListView {
    Q_OBJECT

public:
    explicit ListBrowserView(QWidget* parent = nullptr);

    int count() const;
    // Removes the cells [first, end) (within the list) / inserts `count` empty ones before
    // `row` (0 to count()), each as one change of the model.
    void removeCells(int first, int end);
    void insertCells(int row, int count);
    // Every cell replaced by `texts`, as one reset of the model: the selection and the current
    // cell go. Costs the texts' move, nothing per cell.
    void replaceCells(std::vector<std::string> texts);
    // Sets a cell's text (row within the list), UTF-8 bytes.
    void setText(int row, std::string_view text);

private:
    CellTexts* cells_; // the view's child, which goes with it
};

} // namespace toolkit
