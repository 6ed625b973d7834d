// Tests of actions bound to buttons, browsers and keyboard shortcuts: what runs them, and how.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Keys.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/TextPane.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace toolkit {
namespace {

// What the action saw each time it ran.
struct ActionRun {
    // Points at the form handed to the action, which the tests compare by address with form_; it
    // owns nothing.
    Form* form;
    bool onGuiThread;
    bool lockHeld; // uiLock could not be taken by another thread
    // Read inside the action, so a selection that changes after the run shows up as a difference
    // from what the browser holds later; empty when no cell was selected.
    std::optional<int> selected;
};

// The fixture of all tests here, directly or as a base. Each test gets a form of its own, so
// neither a binding nor a selection carries over to the next.
class ActionTest : public ::testing::Test {
protected:
    // Fills the browser with "cell 0" to "cell 5", the rows 0 to 5 that the gesture and key cases
    // count on. The window must be on screen before a test asks for cell positions or sends mouse
    // events; if it never is, the failed assertion here keeps the test body from running.
    void SetUp() override {
        ListBrowser& names = browser();
        names.insertCells(0, 6);
        for (int i = 0; i < 6; ++i) {
            names.setValue(i, "cell " + std::to_string(i));
        }
        form_->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->widget()));
    }

    ListBrowser& browser() { return form_->listBrowser("names"); }
    // The cast gives null for a widget of any other class, so the browser's widget has to be a
    // QListView for these tests to work.
    QListView& list() { return *qobject_cast<QListView*>(browser().widget()); }
    // In the coordinates of the list's viewport, not of the list or the window, so events at these
    // points have to be sent to viewport().
    QRect cellRect(int row) { return list().visualRect(list().model()->index(row, 0)); }
    // Finds the Qt widget by its object name, for sending events and for Qt's own state;
    // form_->button() gives the toolkit's object, which the attach functions take. The name must
    // exist, since the result is dereferenced unchecked.
    QAbstractButton& button(const char* name) {
        return *form_->widget()->findChild<QAbstractButton*>(name);
    }

    // Makes an action that appends what it sees to runs_, so the size of runs_ is the number of
    // runs and its order is theirs. It captures the fixture and must not run after the test has
    // ended. The lock is probed from another thread because the thread that holds a mutex cannot
    // find that out by trying it again.
    Action recorder() {
        return [this](Form& form) {
            runs_.push_back(ActionRun{&form, onGuiThread(),
                                      !testing::lockIsFreeForOtherThreads(uiLock()),
                                      form.listBrowser("names").firstSelected()});
        };
    }

    // Shows `window` and makes it the active one, which window-wide keys need.
    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        // A failed assertion leaves just this helper, not the test that called it; the test then
        // goes on, and its key checks are likely to fail as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Presses and releases at the middle of the cell. The row must be in view, as the point comes
    // from where the list now draws it.
    void clickCell(int row) {
        const QRect cell = cellRect(row);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, cell.center());
    }

    std::unique_ptr<Form> form_ = testing::loadControlsForm();
    std::vector<ActionRun> runs_;
};

TEST_F(ActionTest, ButtonPressRunsTheActionOnceOnTheGuiThreadUnderTheLockWithTheForm) {
    attachAction(*form_, form_->button("go"), recorder());
    // The click is delivered before this call returns, and the action runs within it, so the
    // results can be checked at once without running the event loop.
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    // An assertion rather than an expectation: with no run recorded, the lines below would index
    // an empty vector.
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].form, form_.get());
    EXPECT_TRUE(runs_[0].onGuiThread);
    EXPECT_TRUE(runs_[0].lockHeld);
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock())) << "the lock was kept after the run";
}

// Run looks pressed while it runs: the program checks it, and a user's click toggles it too.
// Each toggle the user makes runs the action once, whether by a click, a shortcut or an
// assistive technology's Toggle (which toggles without a click); the program's never does.
TEST_F(ActionTest, AButtonThatCanBeCheckedRunsOnceForEachToggleTheUserMakes) {
    Button& go = form_->button("go");
    attachAction(*form_, go, recorder());
    attachShortcut(go, "Ctrl+G", *form_);
    // Comes after the action is attached, so it is also a change by the program that must not
    // count: the first click below still has to bring the total to 1.
    go.setChecked(false);
    activate(form_->widget());

    // Counting would go wrong here if a click were heard both as a click and as a toggle: the
    // total would be 2 instead of 1.
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    EXPECT_EQ(runs_.size(), 1u);
    QTest::keyClick(form_->widget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(runs_.size(), 2u);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button("go"));
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(runs_.size(), 3u);
    // Three toggles from unchecked have left the button checked, so the first call changes nothing
    // and the second one really unchecks it. The total has to stay at 3 through both, and the next
    // click makes it 4.
    go.setChecked(true);
    go.setChecked(false);
    EXPECT_EQ(runs_.size(), 3u);
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    EXPECT_EQ(runs_.size(), 4u);
    EXPECT_TRUE(runs_.back().lockHeld);
}

TEST_F(ActionTest, EachButtonRunsItsOwnAction) {
    int goRuns = 0;
    int otherRuns = 0;
    attachAction(*form_, form_->button("go"), [&](Form&) { ++goRuns; });
    attachAction(*form_, form_->button("other"), [&](Form&) { ++otherRuns; });
    // Two clicks on one button tell the bindings apart: a mix-up would show as runs counted for
    // "go", and a shared action as both counters moving.
    QTest::mouseClick(&button("other"), Qt::LeftButton);
    QTest::mouseClick(&button("other"), Qt::LeftButton);
    EXPECT_EQ(goRuns, 0);
    EXPECT_EQ(otherRuns, 2);
}

TEST_F(ActionTest, AttachingAgainReplacesTheAction) {
    int first = 0;
    int second = 0;
    attachAction(*form_, form_->button("go"), [&](Form&) { ++first; });
    attachAction(*form_, form_->button("go"), [&](Form&) { ++second; });
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    // Both counters are needed: an action added beside the old one would give 1 and 1, and one
    // that was ignored 1 and 0.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// An exception must not unwind through Qt's event dispatch: it goes to the failure reporter,
// under the lock, named after the control, and the control goes on working.
TEST_F(ActionTest, ActionThatThrowsIsReportedAndTheControlsGoOnWorking) {
    testing::RecordingReporter reporter;
    int runs = 0;
    const auto failing = [&](Form&) {
        // Counted before the throw, so that a run is recorded although the action never returns
        // normally.
        ++runs;
        throw std::runtime_error("action failure the test provokes");
    };
    attachAction(*form_, form_->button("go"), failing);
    attachAction(*form_, browser(), failing);
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    // The second click shows that the binding outlives an exception. With the click on the cell
    // that makes three runs: reports 0 and 1 come from the button and report 2 from the browser.
    QTest::mouseClick(&button("go"), Qt::LeftButton);
    clickCell(3);
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(reporter.reports().size(), 3u);
    EXPECT_EQ(reporter.reports()[0].failure.action, "the action of the \"go\" button");
    EXPECT_EQ(reporter.reports()[0].failure.reason, "action failure the test provokes");
    EXPECT_TRUE(reporter.reports()[0].lockHeld);
    EXPECT_EQ(reporter.reports()[2].failure.action, "the action of the \"names\" browser");
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock()));
}

TEST_F(ActionTest, ClickOnACellRunsTheActionOnceWithThatCellSelected) {
    attachAction(*form_, browser(), recorder());
    clickCell(2);
    // The press has already moved the selection when the action runs, so the action finds row 2
    // and not the empty selection the test began with.
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].selected, 2);
    EXPECT_EQ(runs_[0].form, form_.get());
    EXPECT_TRUE(runs_[0].onGuiThread);
    EXPECT_TRUE(runs_[0].lockHeld);
}

TEST_F(ActionTest, ClickOnTheAlreadySelectedCellRunsTheActionAgain) {
    attachAction(*form_, browser(), recorder());
    // With row 4 selected beforehand, neither click changes the selection. An action driven by
    // selection changes alone would run 0 times here instead of 2.
    browser().selectOnly(4);
    clickCell(4);
    clickCell(4);
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[1].selected, 4);
}

TEST_F(ActionTest, ProgrammaticChangesNeverRunTheAction) {
    // Attached before the first change, so each call below is made with an action in place that
    // could wrongly run.
    attachAction(*form_, browser(), recorder());
    browser().selectOnly(1);
    browser().selectOnly(5);
    browser().selectNone();
    browser().selectOnly(3);
    browser().setValue(3, "renamed");
    browser().insertCells(0, 2);
    browser().removeCells(0, 1);
    // The count reaches far past the last cell, which empties the browser; the selection is lost
    // by removal here, not by a call that deselects.
    browser().removeCells(0, INT_MAX);
    browser().insertCells(0, 3);
    browser().selectOnly(0);
    // Gives a run that was merely queued its chance to happen, so that the check below also
    // catches an action that comes late.
    QCoreApplication::processEvents();
    EXPECT_TRUE(runs_.empty());
}

// --- Mouse gestures on the browser -------------------------------------------------------------

// A row to press, cross or release on that holds no cell: below the last one.
constexpr int belowTheCells = -1;

// One mouse gesture and its outcome. The title becomes part of the test's name, so it has to be
// unique and made of characters googletest accepts there.
struct GestureCase {
    const char* title;
    int startRow;          // the cell selected before, or -1 for none
    std::vector<int> rows; // pressed on the first, moved across the next, released on the last
    std::size_t expectedRuns;
    // Empty when the gesture ends with no cell selected.
    std::optional<int> expectedSelection;
};

// Takes the parameter through WithParamInterface because ActionTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class GestureTest : public ActionTest, public ::testing::WithParamInterface<GestureCase> {
protected:
    // Turns a row of a gesture into a point in the viewport. For belowTheCells it goes one cell
    // height under the last cell: a cell with its top at 100 and a height of 20 has its bottom at
    // 119, which gives y = 139. The list must hold at least one cell.
    QPoint pointOf(int row) {
        if (row != belowTheCells) {
            return cellRect(row).center();
        }
        const QRect last = cellRect(list().model()->rowCount() - 1);
        return QPoint(last.center().x(), last.bottom() + last.height());
    }
};

// Whatever the gesture, the action runs at most once, on the release, and the cell selected then
// is the one the action saw: the browser never shows a choice the action was not told of.
TEST_P(GestureTest, RunsTheActionOnceOnTheReleaseWithTheCellThenSelected) {
    const GestureCase& c = GetParam();
    // A point outside the viewport would not test a press beside the cells, so the case stops here
    // if the form leaves too little room.
    ASSERT_LT(pointOf(belowTheCells).y(), list().viewport()->height()) << "no room below the cells";
    attachAction(*form_, browser(), recorder());
    browser().selectOnly(c.startRow);
    QWidget* viewport = list().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(c.rows.front()));
    // Starts at 1 because the first row was pressed already. Rows {1, 2, 3, 4} give a press on 1,
    // moves to 2, 3 and 4, and a release on 4; a single row {2} gives a press and a release with
    // no move.
    for (std::size_t index = 1; index < c.rows.size(); ++index) {
        QTest::mouseMove(viewport, pointOf(c.rows[index]));
    }
    EXPECT_TRUE(runs_.empty()) << "the action ran before the release";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(c.rows.back()));

    EXPECT_EQ(browser().firstSelected(), c.expectedSelection);
    ASSERT_EQ(runs_.size(), c.expectedRuns);
    // Keeps back() off an empty vector, should a case expect no run.
    if (!runs_.empty()) {
        EXPECT_EQ(runs_.back().selected, browser().firstSelected());
        EXPECT_TRUE(runs_.back().lockHeld);
    }
}

// The drags cover what a simple rule would miss. Going 3, 4, 5, 3 ends on the cell selected at the
// start and still counts as one run, and leaving the cells after 2 and 3 keeps row 3, the last
// cell crossed.
INSTANTIATE_TEST_SUITE_P(
    Gestures, GestureTest,
    ::testing::Values(
        GestureCase{"ClickOnACell", -1, {2}, 1, 2},
        GestureCase{"ClickOnTheSelectedCell", 2, {2}, 1, 2},
        GestureCase{"DragDownAcrossCells", 0, {1, 2, 3, 4}, 1, 4},
        GestureCase{"DragUpAcrossCells", 0, {4, 3, 1}, 1, 1},
        GestureCase{"DragAwayAndBackToTheSelectedCell", 3, {3, 4, 5, 3}, 1, 3},
        // The list clears its selection on a press beside the cells; the
        // action hears of it (and finds no cell selected).
        GestureCase{
            "PressAndReleaseBelowTheCells", 2, {belowTheCells, belowTheCells}, 1, std::nullopt},
        GestureCase{"DragFromACellToBelowTheCells", 0, {2, 3, belowTheCells}, 1, 3}),
    [](const auto& info) { return std::string(info.param.title); });

// What a widget gets of a double click: a click, then a press, the double click and a release.
TEST_F(ActionTest, ADoubleClickOnACellRunsTheActionOnce) {
    attachAction(*form_, browser(), recorder());
    // Starts on another row, so that the first click really moves the selection, from 0 to 3.
    browser().selectOnly(0);
    QWidget* viewport = list().viewport();
    const QPoint cell = cellRect(3).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell);
    QTest::mousePress(viewport, Qt::LeftButton, {}, cell);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell);
    // Two releases reach the list, but the one that ends the double click must not run the action
    // a second time.
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].selected, 3);
}

struct KeyCase {
    const char* title;
    int startRow;
    Qt::Key key;
    int expectedRow;
};

class KeyMoveTest : public ActionTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMoveTest, MovingTheSelectionWithAKeyRunsTheActionOnce) {
    attachAction(*form_, browser(), recorder());
    list().setFocus();
    // Selecting from code must not count, so the single run expected below can come from the key
    // alone.
    browser().selectOnly(GetParam().startRow);
    QTest::keyClick(&list(), GetParam().key);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].selected, GetParam().expectedRow);
    EXPECT_TRUE(runs_[0].onGuiThread);
    EXPECT_TRUE(runs_[0].lockHeld);
}

// With rows 0 to 5 all in view, one page spans the whole list: PageDown from 0 lands on 5, and
// PageUp from 5 on 0. The window binds none of these keys here, so the list gets them.
INSTANTIATE_TEST_SUITE_P(Keys, KeyMoveTest,
                         ::testing::Values(KeyCase{"Down", 2, Qt::Key_Down, 3},
                                           KeyCase{"Up", 2, Qt::Key_Up, 1},
                                           KeyCase{"Home", 3, Qt::Key_Home, 0},
                                           KeyCase{"End", 1, Qt::Key_End, 5},
                                           KeyCase{"PageDown", 0, Qt::Key_PageDown, 5},
                                           KeyCase{"PageUp", 5, Qt::Key_PageUp, 0}),
                         [](const auto& info) { return std::string(info.param.title); });

// Up and Home have nowhere to go from row 0, and Shift moves nothing. Unlike a click on the
// selected cell, a key that leaves the selection alone is no choice and runs nothing.
TEST_F(ActionTest, KeyThatDoesNotMoveTheSelectionRunsNothing) {
    attachAction(*form_, browser(), recorder());
    list().setFocus();
    browser().selectOnly(0);
    QTest::keyClick(&list(), Qt::Key_Up);
    QTest::keyClick(&list(), Qt::Key_Home);
    QTest::keyClick(&list(), Qt::Key_Shift);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(browser().firstSelected(), 0);
}

// Goes from 0 to 1, 2 and back to 1, checking that each run sees the row its own key led to, not
// the final one.
TEST_F(ActionTest, EveryKeyMoveRunsTheActionOnce) {
    attachAction(*form_, browser(), recorder());
    list().setFocus();
    browser().selectOnly(0);
    QTest::keyClick(&list(), Qt::Key_Down);
    QTest::keyClick(&list(), Qt::Key_Down);
    QTest::keyClick(&list(), Qt::Key_Up);
    ASSERT_EQ(runs_.size(), 3u);
    EXPECT_EQ(runs_[0].selected, 1);
    EXPECT_EQ(runs_[1].selected, 2);
    EXPECT_EQ(runs_[2].selected, 1);
}

TEST_F(ActionTest, KeysTheBrowserIgnoresStillReachTheWindow) {
    // The browser's key handling must not swallow keys it has no use for.
    attachAction(*form_, browser(), recorder());
    int windowKeys = 0;
    // Watches the window itself. Qt passes a key press that a widget ignores on to its parent, so
    // F7 sent to the list arrives here if the browser lets it go. Releases are not counted, so one
    // keyClick gives 1.
    struct KeyCounter : QObject {
        int& count;
        explicit KeyCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                ++count;
            }
            // False lets the event carry on, so counting does not change what the window does with
            // it.
            return false;
        }
    } counter(windowKeys);
    form_->widget()->installEventFilter(&counter);
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_F7);
    // The counter is a local and goes before the form does, so it is taken off while both still
    // exist.
    form_->widget()->removeEventFilter(&counter);
    EXPECT_EQ(windowKeys, 1);
    EXPECT_TRUE(runs_.empty());
}

// --- Shortcuts --------------------------------------------------------------------------------

struct ShortcutCase {
    const char* title;
    // The text given to attachShortcut. The key and modifiers below must spell the same
    // combination, as they are what the test then types.
    const char* keys;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class ShortcutTest : public ActionTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutTest, KeysOnEitherWindowRunTheButtonsAction) {
    const ShortcutCase& c = GetParam();
    // A window that is no part of the form: keys typed there must still run the action with form_,
    // which the button's binding supplies.
    Element otherWindow(new QWidget, Element::Ownership::Owned);
    otherWindow.widget()->resize(200, 100);
    attachAction(*form_, form_->button("go"), recorder());
    attachShortcut(form_->button("go"), c.keys, *form_);
    // The same keys are now bound for two windows, and each binding must answer in its own: one
    // key press in the form makes 1 run, not 2, and the one in the other window brings the total
    // to 2.
    attachShortcut(form_->button("go"), c.keys, otherWindow);

    activate(form_->widget());
    QTest::keyClick(form_->widget(), c.key, c.modifiers);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].form, form_.get());
    EXPECT_TRUE(runs_[0].onGuiThread);
    EXPECT_TRUE(runs_[0].lockHeld);

    activate(otherWindow.widget());
    QTest::keyClick(otherWindow.widget(), c.key, c.modifiers);
    EXPECT_EQ(runs_.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTest,
    ::testing::Values(ShortcutCase{"CtrlLetter", "Ctrl+G", Qt::Key_G, Qt::ControlModifier},
                      ShortcutCase{"PageDown", "PgDown", Qt::Key_PageDown, Qt::NoModifier},
                      ShortcutCase{"FunctionKey", "F5", Qt::Key_F5, Qt::NoModifier}),
    [](const auto& info) { return std::string(info.param.title); });

// A plain TEST_F on a fixture that takes parameters, so nothing in it may call GetParam().
TEST_F(ShortcutTest, DisabledButtonIgnoresItsShortcut) {
    attachAction(*form_, form_->button("go"), recorder());
    attachShortcut(form_->button("go"), "Ctrl+G", *form_);
    // Disabled after the shortcut is attached, so it is the button's state at the time of the key
    // that counts.
    button("go").setEnabled(false);
    activate(form_->widget());
    QTest::keyClick(form_->widget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(runs_.empty());
}

// --- Keys and the focused control ---------------------------------------------------------------

// Which control has the keyboard focus when a key comes, and what the key then does.
enum class Focus { GoButton, Browser, TextPane };
// Each case names a single effect, and the test expects the counters of the other two to stay at
// 0, so a key handled twice fails as well.
enum class KeyEffect { PressesGo, WindowKey, MovesTheBrowser };

struct FocusedKeyCase {
    const char* title;
    Focus focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    KeyEffect effect;
};

// Googletest finds this overload by the argument's namespace and uses it to print a parameter;
// without it, the struct would show up as raw bytes.
void PrintTo(const FocusedKeyCase& input, std::ostream* output) {
    *output << input.title;
}

class FocusedKeyTest : public ActionTest, public ::testing::WithParamInterface<FocusedKeyCase> {};

// The window binds the keys a presenter's clicker and keyboard send; a focused button takes
// Space and Enter for itself, and the other keys stay the window's whatever has the focus.
TEST_P(FocusedKeyTest, GoesToTheFocusedButtonOrElseToTheWindow) {
    const FocusedKeyCase& c = GetParam();
    int goPresses = 0;
    int windowKeys = 0;
    attachAction(*form_, form_->button("go"), [&](Form&) { ++goPresses; });
    attachAction(*form_, browser(), recorder());
    // Space and Return are bound to the window although a focused button wants them, and PgUp and
    // Home although the list would move by them. Down is left unbound, so it still reaches the
    // list.
    for (const char* keys : {"Space", "Return", "PgDown", "PgUp", "Left", "Home", "Backspace"}) {
        attachKeys(*form_, keys, [&] { ++windowKeys; });
    }
    // Read-only, as the program's typescript is.
    QWidget* textPane = form_->textPane("log").widget();
    // Row 2 leaves room both ways: PageUp or Home taken by the list would move the selection to 0,
    // and Down moves it to 3, so a key the list handles always shows in runs_.
    browser().selectOnly(2);
    // Has to come before setFocus() is checked, since a widget reports the focus only while its
    // window is active.
    activate(form_->widget());
    QWidget* focused = c.focus == Focus::GoButton  ? &button("go")
                       : c.focus == Focus::Browser ? static_cast<QWidget*>(&list())
                                                   : textPane;
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());

    // Sent to the focused control and not to the window, so the window gets the key only if its
    // binding takes precedence or the control lets it pass.
    QTest::keyClick(focused, c.key, c.modifiers);

    // As presses, window keys and browser runs, Space gives 1, 0, 0 on the button but 0, 1, 0 in
    // the browser; Down in the browser gives 0, 0, 1.
    EXPECT_EQ(goPresses, c.effect == KeyEffect::PressesGo ? 1 : 0);
    EXPECT_EQ(windowKeys, c.effect == KeyEffect::WindowKey ? 1 : 0);
    EXPECT_EQ(runs_.size(), c.effect == KeyEffect::MovesTheBrowser ? 1u : 0u);
}

// The same key is tried under different focus where the outcome could differ: Space on all three
// controls, Backspace on the button and in the text pane, Home in the browser and in the text
// pane.
INSTANTIATE_TEST_SUITE_P(
    Keys, FocusedKeyTest,
    ::testing::Values(FocusedKeyCase{"SpaceOnAButton", Focus::GoButton, Qt::Key_Space,
                                     Qt::NoModifier, KeyEffect::PressesGo},
                      FocusedKeyCase{"ReturnOnAButton", Focus::GoButton, Qt::Key_Return,
                                     Qt::NoModifier, KeyEffect::PressesGo},
                      FocusedKeyCase{"KeypadEnterOnAButton", Focus::GoButton, Qt::Key_Enter,
                                     Qt::KeypadModifier, KeyEffect::PressesGo},
                      FocusedKeyCase{"PageDownOnAButton", Focus::GoButton, Qt::Key_PageDown,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"LeftOnAButton", Focus::GoButton, Qt::Key_Left, Qt::NoModifier,
                                     KeyEffect::WindowKey},
                      FocusedKeyCase{"BackspaceOnAButton", Focus::GoButton, Qt::Key_Backspace,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"SpaceInTheBrowser", Focus::Browser, Qt::Key_Space,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"PageUpInTheBrowser", Focus::Browser, Qt::Key_PageUp,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"HomeInTheBrowser", Focus::Browser, Qt::Key_Home,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"DownInTheBrowser", Focus::Browser, Qt::Key_Down,
                                     Qt::NoModifier, KeyEffect::MovesTheBrowser},
                      FocusedKeyCase{"SpaceInTheTextPane", Focus::TextPane, Qt::Key_Space,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"HomeInTheTextPane", Focus::TextPane, Qt::Key_Home,
                                     Qt::NoModifier, KeyEffect::WindowKey},
                      FocusedKeyCase{"BackspaceInTheTextPane", Focus::TextPane, Qt::Key_Backspace,
                                     Qt::NoModifier, KeyEffect::WindowKey}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace toolkit
