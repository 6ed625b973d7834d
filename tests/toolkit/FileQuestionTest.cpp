// The save dialog an action asks for: shown once the action has let go of uiLock, answered with
// the path chosen, or nothing when cancelled.
#include "toolkit/FileQuestion.h"

#include "FileDialogSupport.h"
#include "TemporaryFolder.h"
#include "TestSupport.h"

#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace toolkit {
namespace {

struct Answered {
    bool called = false;
    std::optional<std::string> path;
    bool lockHeld = false;
};

class FileQuestionTest : public ::testing::Test {
protected:
    void ask() {
        runGuarded("the test's action", [this] {
            askWhereToSave(
                *form_,
                {"Export the walk-through", (folder_ / "walk.html").string(), "Web pages (*.html)"},
                [this](const std::optional<std::string>& path) {
                    answered_.called = true;
                    answered_.path = path;
                    answered_.lockHeld = !uiLock().try_lock();
                    if (!answered_.lockHeld) {
                        uiLock().unlock();
                    }
                });
            // Asked from inside the action, the dialog waits until the action is over.
            EXPECT_EQ(testsupport::shownFileDialog(), nullptr);
        });
        testing::processEventsUntil([this] { return answered_.called; });
    }

    std::unique_ptr<Form> form_ = testing::loadControlsForm();
    testsupport::TemporaryFolder folder_{"question"};
    Answered answered_;
};

TEST_F(FileQuestionTest, TheChosenPathComesBackUnderTheLockTheDialogRanWithout) {
    bool lockWasFree = false;
    testsupport::respondToNextFileDialog(
        [this](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Export the walk-through");
            testsupport::chooseInFileDialog(dialog, (folder_ / "chosen.html").string());
        },
        lockWasFree);
    ask();
    EXPECT_TRUE(lockWasFree);
    ASSERT_TRUE(answered_.called);
    EXPECT_EQ(answered_.path, (folder_ / "chosen.html").string());
    EXPECT_TRUE(answered_.lockHeld);
}

// Without a window manager to give it back, the window that asked would stay inactive, and a
// presenter's keys would reach no window.
TEST_F(FileQuestionTest, TheWindowThatAskedIsActiveAgainOnceTheDialogHasGone) {
    QWidget* window = form_->widget()->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    bool lockWasFree = false;
    testsupport::respondToNextFileDialog([](QFileDialog& dialog) { dialog.reject(); }, lockWasFree);
    ask();
    ASSERT_TRUE(answered_.called);
    EXPECT_TRUE(testing::processEventsUntil([window] { return window->isActiveWindow(); },
                                            std::chrono::seconds(2)));
}

TEST_F(FileQuestionTest, CancellingAnswersNothing) {
    bool lockWasFree = false;
    testsupport::respondToNextFileDialog([](QFileDialog& dialog) { dialog.reject(); }, lockWasFree);
    ask();
    ASSERT_TRUE(answered_.called);
    EXPECT_EQ(answered_.path, std::nullopt);
}

} // namespace
} // namespace toolkit
