// Key sequences bound on a window: to a handler, and to a button.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Keys.h"
#include "toolkit/UiLock.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace toolkit {
namespace {

class KeysTest : public ::testing::Test {
protected:
    void showWindow() {
        window_.widget()->resize(200, 100);
        window_.widget()->show();
        window_.widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.widget()));
    }
    void press(Qt::Key key) { QTest::keyClick(window_.widget(), key, Qt::ControlModifier); }

    Element window_{new QWidget, Element::Ownership::Owned};
};

TEST_F(KeysTest, TheHandlerRunsOnThePressWithTheLockHeld) {
    int runs = 0;
    bool lockHeld = false;
    attachKeys(window_, "Ctrl+=", [&] {
        ++runs;
        lockHeld = !testing::lockIsFreeForOtherThreads(uiLock());
    });
    showWindow();

    press(Qt::Key_Equal);
    press(Qt::Key_Minus);

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(lockHeld);
}

// Such an exception must not reach Qt's event dispatch, which would end the program: it goes to
// the failure reporter, with the lock still held, and the keys go on working.
TEST_F(KeysTest, AHandlerThatThrowsIsReportedAndTheKeysGoOnWorking) {
    testing::RecordingReporter reporter;
    int runs = 0;
    attachKeys(window_, "Ctrl+=", [&] {
        ++runs;
        throw std::runtime_error("handler failure the test provokes");
    });
    showWindow();

    press(Qt::Key_Equal);
    press(Qt::Key_Equal);

    EXPECT_EQ(runs, 2);
    ASSERT_EQ(reporter.reports().size(), 2u);
    EXPECT_EQ(reporter.reports()[0].failure.action, "the action of the keys \"Ctrl+=\"");
    EXPECT_EQ(reporter.reports()[0].failure.reason, "handler failure the test provokes");
    EXPECT_TRUE(reporter.reports()[0].lockHeld);
    EXPECT_TRUE(testing::lockIsFreeForOtherThreads(uiLock()));
}

TEST_F(KeysTest, KeysThatDoNotParseAreRefused) {
    EXPECT_THROW(attachKeys(window_, "Ctrl+NoSuchKey", [] {}), std::invalid_argument);
    EXPECT_THROW(attachKeys(window_, "", [] {}), std::invalid_argument);
    std::unique_ptr<Form> form = testing::loadControlsForm();
    EXPECT_THROW(attachShortcut(form->button("go"), "Ctrl+Nonsense+Key", window_),
                 std::invalid_argument);
}

} // namespace
} // namespace toolkit
