// Key sequences bound on a window to a handler.
#include "TestSupport.h"

#include "toolkit/Keys.h"
#include "toolkit/UiLock.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace toolkit {
namespace {

TEST(KeysTest, TheHandlerRunsOnThePressWithTheLockHeld) {
    Element window(new QWidget, Element::Ownership::Owned);
    window.widget()->resize(200, 100);
    int runs = 0;
    bool lockHeld = false;
    attachKeys(window, "Ctrl+=", [&] {
        ++runs;
        lockHeld = !testing::lockIsFreeForOtherThreads(uiLock());
    });
    window.widget()->show();
    window.widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));

    QTest::keyClick(window.widget(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.widget(), Qt::Key_Minus, Qt::ControlModifier);

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(lockHeld);
}

TEST(KeysTest, KeysThatDoNotParseAreRefused) {
    Element window(new QWidget, Element::Ownership::Owned);
    EXPECT_THROW(attachKeys(window, "Ctrl+NoSuchKey", [] {}), std::invalid_argument);
    EXPECT_THROW(attachKeys(window, "", [] {}), std::invalid_argument);
}

} // namespace
} // namespace toolkit
