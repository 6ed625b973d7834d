// The save dialog an action asks for: shown once the action has let go of uiLock, answered with
// the path chosen, or nothing when cancelled.
#include "toolkit/FileQuestion.h"

#include "TemporaryFolder.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace toolkit {
namespace {

struct Answered {
    bool called = false;
    std::optional<std::string> path;
    bool lockHeld = false;
};

QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Calls `respond` on the dialog once it is shown (from inside its own event loop), noting
// whether uiLock was free meanwhile.
void respondToTheDialog(const std::function<void(QFileDialog&)>& respond, bool& lockWasFree) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, respond, &lockWasFree] {
        QFileDialog* dialog = shownFileDialog();
        if (dialog == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        lockWasFree = uiLock().try_lock();
        if (lockWasFree) {
            uiLock().unlock();
        }
        respond(*dialog);
    });
    poll->start();
}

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
            EXPECT_EQ(shownFileDialog(), nullptr);
        });
        testing::processEventsUntil([this] { return answered_.called; });
    }

    std::unique_ptr<Form> form_ = testing::loadControlsForm();
    testsupport::TemporaryFolder folder_{"question"};
    Answered answered_;
};

TEST_F(FileQuestionTest, TheChosenPathComesBackUnderTheLockTheDialogRanWithout) {
    bool lockWasFree = false;
    respondToTheDialog(
        [this](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Export the walk-through");
            dialog.selectFile(QString::fromStdString((folder_ / "chosen.html").string()));
            static_cast<QDialog&>(dialog).accept();
        },
        lockWasFree);
    ask();
    EXPECT_TRUE(lockWasFree);
    ASSERT_TRUE(answered_.called);
    EXPECT_EQ(answered_.path, (folder_ / "chosen.html").string());
    EXPECT_TRUE(answered_.lockHeld);
}

TEST_F(FileQuestionTest, CancellingAnswersNothing) {
    bool lockWasFree = false;
    respondToTheDialog([](QFileDialog& dialog) { dialog.reject(); }, lockWasFree);
    ask();
    ASSERT_TRUE(answered_.called);
    EXPECT_EQ(answered_.path, std::nullopt);
}

} // namespace
} // namespace toolkit
