// Fit and presenting as the program's keys drive them: the text sized for the room, kept or not,
// left by the zoom keys; the views full screen with fit and back.
#include "PalimboTestSupport.h"

#include "src/Windows.h"

#include "sourcepane/pane/SourceView.h"
#include "sourcepane/pane/Zoom.h"
#include "toolkit/Settings.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QSplitter>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>

namespace palimbo {
namespace {

using sourcepane::TextSizing;
using testing::Fixture;
using testing::ForgetSettings;
using testing::RunLocked;
using testing::StartUpWith;

std::string Example(const std::string& name) {
    return std::string(PALIMBO_SOURCE_DIR) + "/examples/" + name;
}

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(); }
    void TearDown() override {
        ReleaseState();
        sourcepane::resetZoom();
        ForgetSettings();
    }
    static void startWith() {
        ASSERT_EQ(StartUpWith(
                      {Example("quicksort.c"), Example("quicksort.py"), Example("quicksort.pas")}),
                  StartUpOutcome::WindowsShown);
        State().repeater->initialise(std::chrono::hours(1), std::chrono::hours(1));
        settle();
    }
    static void settle() {
        for (int round = 0; round < 10; ++round) {
            QTest::qWait(5);
        }
    }
    static QWidget* views() { return State().viewsFrame->widget(); }
    static QWidget* controller() { return State().controller->form->widget(); }
    static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        testing::PressKey(window, key, modifiers);
        settle();
    }
    static TextSizing sizing() {
        std::scoped_lock lock(toolkit::uiLock());
        return State().paneRoom->textSizing();
    }
    static std::optional<long long> keptFit() {
        return toolkit::Settings().integer("views/fitText");
    }
    // Drags the bar between the first two panes 40 pixels down, as the user would.
    static void dragTheFirstBar() {
        auto& splitter = dynamic_cast<QSplitter&>(*State().viewsWindow->widget());
        QSplitterHandle* handle = splitter.handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(0, 40));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 40));
        settle();
    }
    static std::string position() {
        std::scoped_lock lock(toolkit::uiLock());
        return State().controller->position->text();
    }
};

TEST_F(PresentTest, FTurnsFitOnAndOffFromEitherWindowAndItIsKept) {
    EXPECT_EQ(sizing(), TextSizing::Chosen);
    press(views(), Qt::Key_F);
    EXPECT_EQ(sizing(), TextSizing::Fit);
    ASSERT_TRUE(sourcepane::fittedStep().has_value());
    EXPECT_EQ(State().views[0].pane->widget()->font(),
              sourcepane::fontAtStep(sourcepane::desktopFixedFont(), *sourcepane::fittedStep()));
    EXPECT_EQ(keptFit(), 1);

    ReleaseState();
    startWith();
    EXPECT_EQ(sizing(), TextSizing::Fit) << "kept for the next start";
    EXPECT_TRUE(sourcepane::fittedStep().has_value());

    press(controller(), Qt::Key_F);
    EXPECT_EQ(sizing(), TextSizing::Chosen);
    EXPECT_FALSE(sourcepane::fittedStep().has_value());
    EXPECT_EQ(State().views[0].pane->widget()->font(),
              sourcepane::zoomedFont(sourcepane::desktopFixedFont()));
    EXPECT_EQ(keptFit(), 0);
}

// Each zoom key starts from the size fit gave: one point larger or smaller than what shows.
TEST_F(PresentTest, TheZoomKeysLeaveFitFromTheSizeItGave) {
    struct Case {
        Qt::Key key;
        int fromFitted;   // the zoom step after it, from the fitted one
        bool backToUsual; // Ctrl+0: the desktop's size whatever fit gave
    };
    for (const Case& c : {Case{Qt::Key_Equal, 1, false}, Case{Qt::Key_Minus, -1, false},
                          Case{Qt::Key_0, 0, true}}) {
        press(views(), Qt::Key_F);
        ASSERT_EQ(sizing(), TextSizing::Fit);
        const int fitted = sourcepane::paneTextStep();
        press(views(), c.key, Qt::ControlModifier);
        EXPECT_EQ(sizing(), TextSizing::Chosen);
        EXPECT_EQ(sourcepane::zoomStep(), c.backToUsual ? 0 : fitted + c.fromFitted);
        EXPECT_EQ(sourcepane::paneTextStep(), sourcepane::zoomStep());
        EXPECT_EQ(keptFit(), 0);
        EXPECT_EQ(toolkit::Settings().integer("views/zoomStep").value_or(0),
                  sourcepane::zoomStep());
    }
}

// A bar the user dragged holds while the walk goes on, and goes at the next pick.
TEST_F(PresentTest, ADraggedBarHoldsUntilTheNextPick) {
    dragTheFirstBar();
    ASSERT_TRUE(State().viewsWindow->isHeldByHand());
    const std::vector<QSize> dragged = State().viewsWindow->paneSizes();
    RunLocked(StepAction);
    settle();
    EXPECT_EQ(State().viewsWindow->paneSizes(), dragged);

    RunLocked(PickAction);
    settle();
    EXPECT_FALSE(State().viewsWindow->isHeldByHand());
    EXPECT_NE(State().viewsWindow->paneSizes(), dragged);
}

// Back from a procedure's first step into the one before it, in a lecture, is a pick too.
TEST_F(PresentTest, ADraggedBarGoesWhenBackGoesOnToThePreviousProcedure) {
    qobject_cast<QAbstractButton*>(State().controller->goOn->widget())->click();
    ASSERT_EQ(State().acrossProcedures, AcrossProcedures::GoOn);
    {
        std::scoped_lock lock(toolkit::uiLock());
        PickCell(1);
    }
    settle();
    dragTheFirstBar();
    ASSERT_TRUE(State().viewsWindow->isHeldByHand());
    RunLocked(BackAction);
    settle();
    ASSERT_EQ(State().controller->procedures.firstSelected(), 0);
    EXPECT_FALSE(State().viewsWindow->isHeldByHand());
}

TEST_F(PresentTest, F5PresentsWithFitAndF5OrEscapeEndsItPuttingEverythingBack) {
    for (const Qt::Key ending : {Qt::Key_F5, Qt::Key_Escape}) {
        const QRect viewsBefore = views()->geometry();
        const QRect controllerBefore = controller()->geometry();
        press(controller(), Qt::Key_F5);
        EXPECT_TRUE(views()->isFullScreen());
        EXPECT_FALSE(controller()->isFullScreen());
        EXPECT_EQ(sizing(), TextSizing::Fit);
        EXPECT_TRUE(sourcepane::fittedStep().has_value());
        EXPECT_FALSE(keptFit().has_value()) << "presenting's fit is not kept";

        // The walk goes on with the keys, in the views window now in front.
        const std::string before = position();
        press(views(), Qt::Key_Space);
        press(views(), Qt::Key_PageDown);
        EXPECT_NE(position(), before);

        press(views(), ending);
        ASSERT_TRUE(QTest::qWaitFor([] { return !views()->isFullScreen(); }, 3000));
        settle();
        EXPECT_EQ(sizing(), TextSizing::Chosen);
        EXPECT_FALSE(sourcepane::fittedStep().has_value());
        EXPECT_EQ(views()->geometry(), viewsBefore);
        EXPECT_EQ(controller()->geometry(), controllerBefore);
    }
}

// Whatever the text size is changed to while presenting, the choice from before comes back and
// is what the settings keep.
TEST_F(PresentTest, TextSizeChangesWhilePresentingAreNotKept) {
    RunLocked([](toolkit::Form&) { ChangeZoom(ZoomChange::Larger); });
    ASSERT_EQ(sourcepane::zoomStep(), 1);
    press(views(), Qt::Key_F5);
    press(views(), Qt::Key_Equal, Qt::ControlModifier);
    press(views(), Qt::Key_F);
    EXPECT_EQ(sizing(), TextSizing::Fit);
    press(views(), Qt::Key_F5);
    EXPECT_EQ(sizing(), TextSizing::Chosen);
    EXPECT_EQ(sourcepane::zoomStep(), 1);
    EXPECT_EQ(toolkit::Settings().integer("views/zoomStep"), 1);
    EXPECT_NE(keptFit(), 1);
}

} // namespace
} // namespace palimbo
