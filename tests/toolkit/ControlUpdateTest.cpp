// Tests of the changes the program makes to a label and a button: at once on the GUI thread,
// queued from another thread, the last one shown.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace toolkit {
namespace {

class ControlUpdateTest : public ::testing::Test {
protected:
    QLabel& labelWidget() { return *qobject_cast<QLabel*>(label().widget()); }
    QAbstractButton& buttonWidget() { return *qobject_cast<QAbstractButton*>(button().widget()); }
    Label& label() { return *form_->optionalLabel("caption"); }
    Button& button() { return form_->button("go"); }

    // Runs `change` on a thread of its own, with uiLock held, as the timer's step would.
    static void onAnotherThread(const std::function<void()>& change) {
        std::thread([&change] {
            std::scoped_lock lock(uiLock());
            change();
        }).join();
    }

    std::unique_ptr<Form> form_ = testing::loadControlsForm();
};

TEST_F(ControlUpdateTest, ALabelChangesAtOnceOnTheGuiThreadAndShowsTextAsItIs) {
    label().setText("step 3 of 7 <b>not bold</b> \u2014 running");
    EXPECT_EQ(labelWidget().text().toStdString(), "step 3 of 7 <b>not bold</b> \u2014 running");
    EXPECT_EQ(labelWidget().textFormat(), Qt::PlainText);
    EXPECT_EQ(label().text(), "step 3 of 7 <b>not bold</b> \u2014 running");
}

TEST_F(ControlUpdateTest, ALabelChangedFromAnotherThreadShowsTheLastTextOnceEventsRun) {
    label().setText("before");
    onAnotherThread([this] {
        label().setText("first");
        label().setText("second");
    });
    EXPECT_EQ(labelWidget().text().toStdString(), "before");
    EXPECT_TRUE(testing::processEventsUntil([this] { return labelWidget().text() == "second"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(labelWidget().text().toStdString(), "second");
    EXPECT_EQ(label().text(), "second");
}

TEST_F(ControlUpdateTest, AButtonShownCheckedStaysAsAskedWhateverAPressToggles) {
    button().setChecked(true);
    EXPECT_TRUE(buttonWidget().isCheckable());
    EXPECT_TRUE(buttonWidget().isChecked());
    // A press toggles a checkable button; only the program says what it shows.
    QTest::mouseClick(&buttonWidget(), Qt::LeftButton);
    EXPECT_FALSE(buttonWidget().isChecked());
    button().setChecked(true);
    EXPECT_TRUE(buttonWidget().isChecked());
    EXPECT_TRUE(button().isChecked());
}

TEST_F(ControlUpdateTest, AButtonCheckedFromAnotherThreadFollowsOnceEventsRun) {
    button().setChecked(false);
    onAnotherThread([this] {
        button().setChecked(true);
        button().setChecked(false);
        button().setChecked(true);
    });
    EXPECT_FALSE(buttonWidget().isChecked());
    EXPECT_TRUE(testing::processEventsUntil([this] { return buttonWidget().isChecked(); }));
}

// Run on a handle that is gone, the update would read freed memory (which the address sanitizer
// build reports) and fail.
TEST_F(ControlUpdateTest, AChangeQueuedForAControlThatIsGoneIsDropped) {
    const testing::RecordingReporter reporter;
    onAnotherThread([this] {
        label().setText("never shown");
        button().setChecked(true);
    });
    form_.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reporter.reports().empty());
}

} // namespace
} // namespace toolkit
