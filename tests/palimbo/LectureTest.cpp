// A lecture over several procedures: Step and Back going on from one to the next while "Go on to
// the next procedure" is checked, Ctrl+Page Down and Ctrl+Page Up, and the presenter's view (the
// step's notes, what comes next, the time).
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "src/PalimboBundle.h"
#include "toolkit/Settings.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace palimbo {
namespace {

using testing::Fixture;
using testing::ForgetSettings;
using testing::RunLocked;
using testing::StartUpWith;
using enum testing::WalkFixtureCell;
using Regions = std::vector<RegionNumber>;

// Where the walk stands: the procedure and the region every pane shows.
struct Place {
    std::string procedure;
    std::optional<RegionNumber> region;
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& place, std::ostream* output) {
    *output << place.procedure << " at " << (place.region ? std::to_string(*place.region) : "-");
}

// The settings are the test binary's own; each test starts without any and leaves none.
class LectureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetSettings();
        startWith({Fixture("walk/first.c"), Fixture("walk/second.py")});
    }
    void TearDown() override {
        ReleaseState();
        ForgetSettings();
    }

    void startWith(const std::vector<std::string>& files, const std::string& layout = "") {
        ASSERT_EQ(StartUpWith(files, layout), StartUpOutcome::WindowsShown);
        // Keep the real timer from calling on its own; timer calls are made by the tests.
        State().repeater->initialise(std::chrono::hours(1), std::chrono::hours(1));
    }

    static QAbstractButton* goOnBox() {
        return qobject_cast<QAbstractButton*>(State().controller->goOn->widget());
    }
    static void pick(int cell) {
        State().controller->procedures.selectOnly(cell);
        RunLocked(PickAction);
    }
    static void timerCall() {
        std::scoped_lock lock(toolkit::uiLock());
        TimerStep(*State().repeater);
    }
    static Place place() {
        std::scoped_lock lock(toolkit::uiLock());
        return {State().currentProcedure.value_or(""), ShownRegion()};
    }
    static std::string positionLine() { return State().controller->position->text(); }
    static std::string nextLine() { return State().controller->next->text(); }
    static std::string notesLine() { return State().controller->notes->text(); }
    static std::string shownOnScreen(toolkit::Label* label) {
        return qobject_cast<QLabel*>(label->widget())->text().toStdString();
    }
};

// Checked, Step alone walks from the first step of the first procedure to the last of the last
// (Empty, which has no steps, is gone through at once), and there starts the last one over;
// Back alone walks the whole way back, into each procedure at its last step.
TEST_F(LectureTest, WithTheBoxCheckedStepAndBackWalkTheWholeList) {
    EXPECT_FALSE(goOnBox()->isChecked()); // off by default
    goOnBox()->click();
    EXPECT_EQ(State().acrossProcedures, AcrossProcedures::GoOn);
    ASSERT_EQ(place(), (Place{"Empty", std::nullopt}));

    const std::vector<Place> forward{
        {"Pair", 1}, {"Pair", 2}, {"Pair", 4}, {"Single", 7},
        {"Walk", 3}, {"Walk", 5}, {"Walk", 9}, {"Walk", 3}}; // the last name: Step starts it over
    for (const Place& expected : forward) {
        RunLocked(StepAction);
        EXPECT_EQ(place(), expected);
        EXPECT_EQ(State().controller->procedures.firstSelected(),
                  static_cast<int>(*CurrentProcedureCell()));
    }
    const std::vector<Place> back{{"Single", 7},           {"Pair", 4}, {"Pair", 2}, {"Pair", 1},
                                  {"Empty", std::nullopt}, // the first name
                                  {"Empty", std::nullopt}};
    for (const Place& expected : back) {
        RunLocked(BackAction);
        EXPECT_EQ(place(), expected);
    }
    // Back into a procedure at its last step leaves nothing of it to show: Step goes on again.
    pick(PairCell);
    RunLocked(EndAction);
    RunLocked(StepAction);
    RunLocked(BackAction);
    EXPECT_EQ(place(), (Place{"Pair", 4}));
    RunLocked(StepAction);
    EXPECT_EQ(place(), (Place{"Single", 7}));
}

// Unchecked again, Step starts the procedure over and Back stops at its first step, as always.
TEST_F(LectureTest, UncheckedTheWalkStaysInTheProcedure) {
    goOnBox()->click();
    goOnBox()->click();
    EXPECT_EQ(State().acrossProcedures, AcrossProcedures::Stay);
    pick(PairCell);
    for (const RegionNumber expected : {2, 4, 1}) {
        RunLocked(StepAction);
        EXPECT_EQ(place(), (Place{"Pair", expected}));
    }
    RunLocked(BackAction);
    EXPECT_EQ(place(), (Place{"Pair", 1}));
}

// Run ends at a procedure's last step whatever the box says; the next Step goes on.
TEST_F(LectureTest, RunStopsAtTheLastStepOfTheProcedure) {
    goOnBox()->click();
    pick(PairCell);
    RunLocked(RunAction);
    for (int call = 0; call < 4; ++call) {
        timerCall();
    }
    EXPECT_FALSE(State().running);
    EXPECT_EQ(place(), (Place{"Pair", 4}));
    RunLocked(StepAction);
    EXPECT_EQ(place(), (Place{"Single", 7}));
}

// Ctrl+Page Down and Ctrl+Page Up pick the next and previous name, checked or not, in either
// window and whatever has the focus in the controller, the browser and the typescript too; at
// the ends of the list they do nothing but stop a run.
TEST_F(LectureTest, CtrlPageDownAndUpPickTheNextAndPreviousName) {
    QWidget* views = State().viewsFrame->widget();
    QWidget* controller = State().controller->form->widget();
    const auto press = [](QWidget* window, QWidget* focused, Qt::Key key) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (focused != nullptr) {
            focused->setFocus();
        }
        QTest::keyClick(focused != nullptr ? focused : window, key, Qt::ControlModifier);
    };
    press(views, nullptr, Qt::Key_PageDown);
    EXPECT_EQ(place(), (Place{"Pair", 1}));
    press(controller, State().controller->procedures.widget(), Qt::Key_PageDown);
    EXPECT_EQ(place(), (Place{"Single", 7}));
    press(controller, State().controller->typescript.widget(), Qt::Key_PageDown);
    EXPECT_EQ(place(), (Place{"Walk", 3}));
    RunLocked(RunAction);
    press(views, nullptr, Qt::Key_PageDown);
    EXPECT_EQ(place(), (Place{"Walk", 3}));
    EXPECT_FALSE(State().running);
    EXPECT_EQ(State().controller->procedures.firstSelected(), WalkCell);

    press(controller, State().controller->procedures.widget(), Qt::Key_PageUp);
    EXPECT_EQ(place(), (Place{"Single", 7}));
    press(controller, State().controller->typescript.widget(), Qt::Key_PageUp);
    press(views, nullptr, Qt::Key_PageUp);
    EXPECT_EQ(place(), (Place{"Empty", std::nullopt}));
    press(views, nullptr, Qt::Key_PageUp);
    EXPECT_EQ(place(), (Place{"Empty", std::nullopt}));
    EXPECT_EQ(State().controller->procedures.firstSelected(), EmptyCell);
}

// Only while the box is checked, the line says which procedure of how many, and every pane's
// header and the line what the last Step goes on to.
TEST_F(LectureTest, ThePositionLineAndTheHeadersSayWhereTheLectureStands) {
    const std::string dash = " \u2014 ";
    pick(PairCell);
    EXPECT_EQ(positionLine(), "step 1 of 3");
    goOnBox()->click();
    EXPECT_EQ(positionLine(), "Pair, 2 of 4 procedures" + dash + "step 1 of 3");
    RunLocked(EndAction);
    EXPECT_EQ(positionLine(), "Pair, 2 of 4 procedures" + dash + "step 3 of 3" + dash +
                                  "last; Step goes on to Single");
    for (const View& view : State().views) {
        const std::string& header = view.pane->model().headerText();
        EXPECT_NE(header.find("step 3 of 3" + dash + "last; Step goes on to Single" + dash),
                  std::string::npos)
            << header;
    }
    pick(EmptyCell);
    EXPECT_EQ(positionLine(), "Empty, 1 of 4 procedures" + dash + "no regions to step through");
    pick(WalkCell);
    RunLocked(EndAction);
    EXPECT_EQ(positionLine(),
              "Walk, 4 of 4 procedures" + dash + "step 3 of 3" + dash + "last; Step starts over");
    goOnBox()->click();
    EXPECT_EQ(positionLine(), "step 3 of 3" + dash + "last; Step starts over");
}

// The box is kept for the next run; a layout without it walks within each procedure, whatever
// was kept, since nothing there would say that Step goes on.
TEST_F(LectureTest, TheBoxIsKeptAndALayoutWithoutItStaysInTheProcedure) {
    goOnBox()->click();
    EXPECT_EQ(toolkit::Settings().integer("walk/goOnToTheNextProcedure"), 1);
    startWith({Fixture("walk/first.c"), Fixture("walk/second.py")});
    EXPECT_TRUE(goOnBox()->isChecked());
    EXPECT_EQ(State().acrossProcedures, AcrossProcedures::GoOn);

    testsupport::TemporaryFolder folder("lecture-layout");
    std::string layout = *PalimboBundle::Get().LookUp("Palimbo.plf");
    const std::string box = "name=\"goOn\"";
    layout.replace(layout.find(box), box.size(), "name=\"someOtherBox\"");
    std::ofstream(folder / "Palimbo.plf") << layout;
    startWith({Fixture("walk/first.c"), Fixture("walk/second.py")}, folder.path().string());
    EXPECT_EQ(State().controller->goOn, nullptr);
    pick(SingleCell);
    RunLocked(StepAction);
    EXPECT_EQ(place(), (Place{"Single", 7}));
    EXPECT_EQ(positionLine(), "step 1 of 1 \u2014 last; Step starts over");
}

// --- The presenter's view --------------------------------------------------------------------

// Two files with captions and notes, the C file first on the command line.
class PresenterViewTest : public LectureTest {
protected:
    void SetUp() override {
        ForgetSettings();
        c_ = write("sort.c", "/* @proc Partition */\n"
                             "// @caption 1 The pivot\n"
                             "// @note 1 Say why the last element\n"
                             "int pivot = a[hi]; // @1\n"
                             "for (j = lo; j < hi; j++) { // @2\n"
                             "// @note 3 The C file's note\n"
                             "\tif (a[j] <= pivot)\t{ // @3\n"
                             "/* @proc Swap */\n"
                             "t = a; // @1\n");
        py_ = write("sort.py", "# @proc Partition\n"
                               "# @note 2 range() stops before hi\n"
                               "# @note 3 the Python file's note\n"
                               "pivot = a[hi]  # @1\n"
                               "for j in range(lo, hi):  # @2\n"
                               "    if a[j] <= pivot:  # @3\n");
        startWith({c_, py_});
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    testsupport::TemporaryFolder folder_{"presenter"};
    std::string c_;
    std::string py_;
};

// At every step: the notes of every file in command-line order, each after its file's name, and
// what the next Step shows (its step, caption and first line of code in the first file that has
// one); at the last step what Step does then, in both states of the box.
TEST_F(PresenterViewTest, NotesAndNextFollowEveryStep) {
    ASSERT_EQ(place(), (Place{"Partition", 1}));
    EXPECT_EQ(notesLine(), c_ + ": Say why the last element");
    EXPECT_EQ(nextLine(), "Next: step 2 of 3\n" + c_ + ": for (j = lo; j < hi; j++) {");
    RunLocked(StepAction);
    EXPECT_EQ(notesLine(), py_ + ": range() stops before hi");
    // The tab between the condition and its brace goes to column 32, as in the pane.
    EXPECT_EQ(nextLine(), "Next: step 3 of 3\n" + c_ + ": if (a[j] <= pivot)      {");
    RunLocked(StepAction);
    EXPECT_EQ(notesLine(), c_ + ": The C file's note\n" + py_ + ": the Python file's note");
    EXPECT_EQ(nextLine(), "Next: Step starts over at step 1 of 3 \u2014 The pivot\n" + c_ +
                              ": int pivot = a[hi];");
    goOnBox()->click();
    EXPECT_EQ(nextLine(), "Next: Step goes on to Swap, 2 of 2 procedures");
    // What the controller shows is what screen readers read: the labels' own text.
    EXPECT_EQ(shownOnScreen(State().controller->next), nextLine());

    RunLocked(StepAction);
    EXPECT_EQ(place(), (Place{"Swap", 1}));
    EXPECT_EQ(notesLine(), "No notes for this step");
    EXPECT_EQ(nextLine(), "Next: Step starts over at step 1 of 1\n" + c_ + ": t = a;");
}

// The notes are the presenter's alone: nothing of them reaches the views window, its panes, its
// caption bar, the accessible descriptions or the typescript.
TEST_F(PresenterViewTest, NotesReachNothingButThePresenterView) {
    RunLocked(StepAction);
    RunLocked(StepAction);
    ASSERT_NE(notesLine().find("note"), std::string::npos);
    std::vector<std::string> shown{State().captionBar->caption(), testing::TypescriptText()};
    for (QWidget* widget : State().viewsFrame->widget()->findChildren<QWidget*>()) {
        shown.push_back(widget->accessibleName().toStdString());
        shown.push_back(widget->accessibleDescription().toStdString());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown.push_back(label->text().toStdString());
        }
    }
    shown.push_back(State().viewsFrame->widget()->accessibleDescription().toStdString());
    for (const View& view : State().views) {
        for (const sourcepane::ShownLine& line : view.pane->model().shownLines()) {
            shown.push_back(line.text);
        }
    }
    for (const std::string& text : shown) {
        for (const char* note : {"note", "Say why", "range() stops"}) {
            EXPECT_EQ(text.find(note), std::string::npos) << text;
        }
    }
}

// The presenter's view follows the text size of the panes and the rest of the controller.
TEST_F(PresenterViewTest, ItsTextFollowsTheZoom) {
    std::vector<std::pair<QWidget*, qreal>> before;
    for (toolkit::Label* label :
         {State().controller->notes, State().controller->next, State().controller->clock}) {
        before.emplace_back(label->widget(), label->widget()->font().pointSizeF());
    }
    QWidget* views = State().viewsFrame->widget();
    views->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(views));
    QTest::keyClick(views, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(views, Qt::Key_Equal, Qt::ControlModifier);
    for (const auto& [widget, size] : before) {
        EXPECT_EQ(widget->font().pointSizeF(), size + 2) << widget->objectName().toStdString();
    }
    RunLocked([](toolkit::Form&) { ChangeZoom(ZoomChange::Usual); });
    for (const auto& [widget, size] : before) {
        EXPECT_EQ(widget->font().pointSizeF(), size);
    }
}

// The notes and what comes next follow a run's steps off the GUI thread too.
TEST_F(PresenterViewTest, ARunsStepsShowTheirNotes) {
    RunLocked(RunAction);
    std::thread timer([] { timerCall(); });
    timer.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shownOnScreen(State().controller->notes) == py_ + ": range() stops before hi";
        },
        5000));
}

// --- The presenter's clock -------------------------------------------------------------------

TEST(ClockLineTest, SaysTheTimeElapsedAndTheTimeOfDay) {
    std::tm afternoon{};
    afternoon.tm_hour = 14;
    afternoon.tm_min = 5;
    std::tm morning{};
    morning.tm_hour = 9;
    for (const auto& [elapsed, timeOfDay, expected] :
         std::vector<std::tuple<long long, std::tm, std::string>>{
             {0, afternoon, "elapsed 0:00 \u2014 clock 14:05"},
             {59, afternoon, "elapsed 0:59 \u2014 clock 14:05"},
             {754, morning, "elapsed 12:34 \u2014 clock 09:00"},
             {3599, morning, "elapsed 59:59 \u2014 clock 09:00"},
             {3600, morning, "elapsed 1:00:00 \u2014 clock 09:00"},
             {37230, morning, "elapsed 10:20:30 \u2014 clock 09:00"},
             {-3, morning, "elapsed 0:00 \u2014 clock 09:00"}}) {
        EXPECT_EQ(ClockLine(std::chrono::seconds(elapsed), timeOfDay), expected) << elapsed;
    }
}

// What a screen reader reads of the clock: to the minute, so it changes once a minute at most.
TEST(ClockLineTest, SpeaksTheTimeToTheMinute) {
    std::tm afternoon{};
    afternoon.tm_hour = 14;
    afternoon.tm_min = 5;
    for (const auto& [elapsed, expected] : std::vector<std::pair<long long, std::string>>{
             {0, "elapsed 0 minutes \u2014 clock 14:05"},
             {59, "elapsed 0 minutes \u2014 clock 14:05"},
             {60, "elapsed 1 minute \u2014 clock 14:05"},
             {754, "elapsed 12 minutes \u2014 clock 14:05"},
             {3600, "elapsed 1 hour 0 minutes \u2014 clock 14:05"},
             {3725, "elapsed 1 hour 2 minutes \u2014 clock 14:05"},
             {7260, "elapsed 2 hours 1 minute \u2014 clock 14:05"},
             {-3, "elapsed 0 minutes \u2014 clock 14:05"}}) {
        EXPECT_EQ(SpokenClockLine(std::chrono::seconds(elapsed), afternoon), expected) << elapsed;
    }
}

// The clock ticks once a second from start-up, and Ctrl+T, in either window, starts it at 0 again.
TEST_F(LectureTest, TheClockTicksAndCtrlTStartsItAgain) {
    toolkit::Label* clock = State().controller->clock;
    EXPECT_TRUE(shownOnScreen(clock).starts_with("elapsed 0:00 \u2014 clock "))
        << shownOnScreen(clock);
    {
        std::scoped_lock lock(toolkit::uiLock());
        State().clockStart -= std::chrono::seconds(3725);
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shownOnScreen(clock).starts_with("elapsed 1:02:0"); }, 3000))
        << shownOnScreen(clock);
    for (QWidget* window : {State().viewsFrame->widget(), State().controller->form->widget()}) {
        {
            std::scoped_lock lock(toolkit::uiLock());
            State().clockStart -= std::chrono::seconds(600);
        }
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(shownOnScreen(clock).starts_with("elapsed 0:00 \u2014 clock "))
            << shownOnScreen(clock);
    }
}

} // namespace
} // namespace palimbo
