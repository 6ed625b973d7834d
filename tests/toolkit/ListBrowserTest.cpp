// Tests of the list browser's cell operations.
#include "TestSupport.h"

#include "toolkit/ListBrowser.h"

#include <QItemSelectionModel>
#include <QListView>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace toolkit {
namespace {

using Cells = std::vector<std::string>;

// Every test gets a freshly loaded form. The helpers reach its list both through the ListBrowser
// interface and through the Qt view beneath it, so a test can change cells one way and check them
// the other.
class ListBrowserTest : public ::testing::Test {
protected:
    ListBrowser& browser() { return form_->listBrowser("names"); }
    // The cast gives null once the widget is deleted, and the result is dereferenced at once, so
    // call this only while the list's widget exists.
    QListView& list() { return *qobject_cast<QListView*>(browser().widget()); }
    // The text the view shows in `row`.
    QString shown(int row) { return list().model()->index(row, 0).data().toString(); }
    // Adds the cell to the selection without clearing it, unlike selectOnly(), and goes straight
    // to Qt's selection model.
    void setSelected(int row) {
        list().selectionModel()->select(list().model()->index(row, 0), QItemSelectionModel::Select);
    }

    // The order matters: setValue() changes only cells that exist, so the empty cells are inserted
    // before their texts are set. INT_MAX clears the list whatever its count.
    void fill(const Cells& cells) {
        browser().removeCells(0, INT_MAX);
        browser().insertCells(0, static_cast<int>(cells.size()));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            browser().setValue(static_cast<int>(i), cells[i]);
        }
    }
    Cells cells() {
        Cells result;
        for (int i = 0; i < browser().count(); ++i) {
            result.push_back(browser().value(i));
        }
        return result;
    }

    // Owns the form that browser() looks the list up in, so references from browser() must not
    // outlive the test.
    std::unique_ptr<Form> form_ = testing::loadControlsForm();
};

TEST_F(ListBrowserTest, FillsCellsInOrder) {
    fill({"alpha", "beta", "gamma"});
    EXPECT_EQ(browser().count(), 3);
    EXPECT_EQ(cells(), (Cells{"alpha", "beta", "gamma"}));
    EXPECT_EQ(shown(1), "beta");
}

// Replacing every cell at once drops the selection with the cells it was on, and what is shown
// is the new texts, as cells filled one by one would show them.
TEST_F(ListBrowserTest, ReplacingEveryCellShowsTheNewOnesWithNothingSelected) {
    fill({"alpha", "beta", "gamma"});
    browser().selectOnly(2);
    browser().replaceCells({"one", "two"});
    EXPECT_EQ(cells(), (Cells{"one", "two"}));
    EXPECT_EQ(browser().firstSelected(), std::nullopt);
    // Selecting again checks that the selection still works on the replaced cells.
    browser().selectOnly(1);
    EXPECT_EQ(browser().firstSelected(), 1);
    EXPECT_EQ(shown(1), "two");
    browser().replaceCells({});
    EXPECT_EQ(browser().count(), 0);
}

// One removal from the five cells "a" to "e". The title becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct RemoveCase {
    const char* title;
    int index;
    int count;
    Cells expected;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class RemoveCellsTest : public ListBrowserTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveCellsTest, RemovesTheCellsInRange) {
    fill({"a", "b", "c", "d", "e"});
    browser().removeCells(GetParam().index, GetParam().count);
    EXPECT_EQ(cells(), GetParam().expected);
}

// A range is cut to the cells that exist: index 3 with count 10 removes only "d" and "e". With
// index 1 and count INT_MAX, index + count does not fit in an int, so the end cannot be found by
// plain addition.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RemoveCellsTest,
    ::testing::Values(RemoveCase{"EverythingWithLargestCount", 0, INT_MAX, {}},
                      RemoveCase{"FromTheMiddleWithLargestCount", 1, INT_MAX, {"a"}},
                      RemoveCase{"FromTheMiddle", 1, 2, {"a", "d", "e"}},
                      RemoveCase{"CountPastTheEnd", 3, 10, {"a", "b", "c"}},
                      RemoveCase{"LastCell", 4, 1, {"a", "b", "c", "d"}},
                      RemoveCase{"IndexPastTheEnd", 5, 3, {"a", "b", "c", "d", "e"}},
                      RemoveCase{"ZeroCount", 0, 0, {"a", "b", "c", "d", "e"}},
                      RemoveCase{"NegativeCount", 2, -1, {"a", "b", "c", "d", "e"}}),
    [](const auto& info) { return std::string(info.param.title); });

// fill() makes this same call on a new form, so the other tests rely on it too.
TEST_F(ListBrowserTest, RemovingEveryCellOfAnEmptyBrowserIsHarmless) {
    browser().removeCells(0, INT_MAX);
    EXPECT_EQ(browser().count(), 0);
}

struct InsertCase {
    const char* title;
    int index;
    int count;
    Cells expected;
};

class InsertCellsTest : public ListBrowserTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertCellsTest, InsertsEmptyCellsBeforeTheIndex) {
    fill({"a", "b", "c"});
    browser().insertCells(GetParam().index, GetParam().count);
    EXPECT_EQ(cells(), GetParam().expected);
}

// An index past the end counts as the end: 7 on three cells puts the new ones at 3 and 4.
INSTANTIATE_TEST_SUITE_P(Places, InsertCellsTest,
                         ::testing::Values(InsertCase{"AtTheFront", 0, 1, {"", "a", "b", "c"}},
                                           InsertCase{"InTheMiddle", 1, 2, {"a", "", "", "b", "c"}},
                                           InsertCase{"AtTheEnd", 3, 1, {"a", "b", "c", ""}},
                                           InsertCase{"PastTheEnd", 7, 2, {"a", "b", "c", "", ""}},
                                           InsertCase{
                                               "FarPastTheEnd", INT_MAX, 1, {"a", "b", "c", ""}},
                                           InsertCase{"NoCells", 1, 0, {"a", "b", "c"}}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(ListBrowserTest, InsertIntoEmptyBrowserAtFormerCountGivesCellsFromZero) {
    // The refill of a browser: remove everything, then insert at the old count.
    fill({"a", "b", "c"});
    // Read before the removal, so it is 3. Inserting at 3 into the emptied list must give cells 0
    // and 1, which the setValue() calls then find.
    const int old = browser().count();
    browser().removeCells(0, INT_MAX);
    browser().insertCells(old, 2);
    browser().setValue(0, "x");
    browser().setValue(1, "y");
    EXPECT_EQ(cells(), (Cells{"x", "y"}));
}

TEST_F(ListBrowserTest, SetValueShowsUtf8AndInvalidBytesAsReplacementCharacters) {
    fill({"", "", ""});
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    browser().setValue(0, "Gr\xC3\xBC\xC3\x9F"
                          "e");
    browser().setValue(1, "ab\xFF"
                          "c");
    // The length is given because a string_view made from the pointer alone would stop at the zero
    // byte, after 3 of the 6 characters.
    browser().setValue(2, std::string_view("nul\0in", 6));
    EXPECT_EQ(shown(0), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                          "e"));
    EXPECT_EQ(shown(1), QString("ab") + QChar(0xFFFD) + QString("c"));
    // The browser gives back the replacement character's three UTF-8 bytes, not the 0xFF it was
    // given.
    EXPECT_EQ(browser().value(1), "ab\xEF\xBF\xBD"
                                  "c");
    EXPECT_EQ(shown(2).size(), 6);
}

TEST_F(ListBrowserTest, OperationsOnCellsThatDoNotExistChangeNothing) {
    fill({"a"});
    browser().setValue(1, "x");
    browser().setValue(-1, "x");
    EXPECT_EQ(cells(), (Cells{"a"}));
    EXPECT_EQ(browser().value(5), "");
}

TEST_F(ListBrowserTest, FirstSelectedIsEmptyWithoutCellsOrSelection) {
    EXPECT_FALSE(browser().firstSelected().has_value());
    fill({"a", "b"});
    EXPECT_FALSE(browser().firstSelected().has_value());
}

TEST_F(ListBrowserTest, SelectOnlySelectsThatCellAloneAndMakesItCurrent) {
    list().setSelectionMode(QAbstractItemView::MultiSelection);
    fill({"a", "b", "c", "d", "e"});
    setSelected(0);
    setSelected(4);
    browser().selectOnly(3);
    EXPECT_EQ(browser().firstSelected(), 3);
    EXPECT_EQ(list().selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(list().currentIndex().row(), 3);
}

TEST_F(ListBrowserTest, FirstSelectedIsTheLowestSelectedIndex) {
    list().setSelectionMode(QAbstractItemView::MultiSelection);
    fill({"a", "b", "c", "d", "e"});
    // Selected high index first: the answer must not depend on the order of selecting.
    setSelected(4);
    // The lowest index is selected second of three, so returning the first or the last one
    // selected would fail.
    setSelected(1);
    setSelected(3);
    EXPECT_EQ(browser().firstSelected(), 1);
}

TEST_F(ListBrowserTest, SelectNoneClearsTheSelection) {
    fill({"a", "b"});
    browser().selectOnly(1);
    browser().selectNone();
    EXPECT_FALSE(browser().firstSelected().has_value());
    EXPECT_TRUE(list().selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(ListBrowserTest, RemovingTheSelectedCellLeavesNoneSelected) {
    fill({"a", "b", "c"});
    browser().selectOnly(2);
    browser().removeCells(0, INT_MAX);
    EXPECT_FALSE(browser().firstSelected().has_value());
}

TEST_F(ListBrowserTest, OperationsAfterTheWidgetIsGoneDoNothing) {
    fill({"a"});
    // Taken before the deletion; the browser object stays with the form and outlives its widget.
    ListBrowser& handle = browser();
    delete handle.widget();
    EXPECT_EQ(handle.widget(), nullptr);
    EXPECT_EQ(handle.count(), 0);
    handle.insertCells(0, 3);
    handle.selectOnly(0);
    EXPECT_FALSE(handle.firstSelected().has_value());
}

} // namespace
} // namespace toolkit
