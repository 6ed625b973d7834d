// A list of text cells the user can pick from.
#pragma once

#include "Element.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// A handle on a list browser control of a Form (a layout's QListWidget, made a ListBrowserView
// when the form is loaded: a view over a plain list of texts). Cell indices count from 0. GUI
// thread only. None of these operations runs the action attached to the browser. Once the widget
// is gone, they do nothing and the browser reads as empty.
class ListBrowser : public Element {
public:
    explicit ListBrowser(QWidget* listWidget);

    int count() const;
    // The index of the first selected cell, or nothing when no cell is selected.
    std::optional<int> firstSelected() const;
    void selectNone();
    // Removes `count` cells from `index`; a count reaching past the end removes up to the end.
    void removeCells(int index, int count);
    // Inserts `count` empty cells before `index`; an index past the end inserts at the end.
    void insertCells(int index, int count);
    // Every cell replaced by one for each of `texts` (bytes shown as UTF-8), in one go: nothing is
    // selected then. Costs the texts' move, not a change of the view per cell.
    void replaceCells(std::vector<std::string> texts);
    // Sets a cell's text; `text` is bytes shown as UTF-8 (bytes that are not UTF-8 as U+FFFD).
    // No such cell: nothing happens.
    void setValue(int index, std::string_view text);
    // The text a cell shows, as UTF-8; empty when there is no such cell.
    std::string value(int index) const;
    // Selects this cell alone and makes it current, without running the attached action. No
    // such cell: the selection is cleared.
    void selectOnly(int index);
};

} // namespace toolkit
