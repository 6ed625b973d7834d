// Tests of the read-only text pane: exact appends, from the GUI thread and from others.
#include "TestSupport.h"

#include "toolkit/TextPane.h"
#include "toolkit/UiLock.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace toolkit {
namespace {

class TextPaneTest : public ::testing::Test {
protected:
    // Looked up here, on the GUI thread: the form's lookups are not for other threads.
    TextPane& pane() { return pane_; }
    QPlainTextEdit& edit() { return *qobject_cast<QPlainTextEdit*>(pane().widget()); }
    std::string shown() { return edit().toPlainText().toStdString(); }

    // Appends on a thread of its own, holding uiLock as every caller off the GUI thread does.
    void appendFromOtherThread(std::vector<std::string> texts) {
        std::thread writer([this, texts = std::move(texts)] {
            std::scoped_lock lock(uiLock());
            for (const std::string& text : texts) {
                pane().appendText(text);
            }
        });
        writer.join();
    }

    std::unique_ptr<Form> form_ = testing::loadControlsForm();
    TextPane& pane_ = form_->textPane("log");
};

TEST_F(TextPaneTest, AppendsExactlyWhatIsGivenWithNoAddedLineBreaks) {
    pane().appendText("Loading file a.c ...\n");
    pane().appendText("par");
    pane().appendText("tial");
    pane().appendText("");
    pane().appendText(" line\n\n");
    const std::string expected = "Loading file a.c ...\npartial line\n\n";
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(pane().text(), expected);
}

TEST_F(TextPaneTest, TheUserCannotEditThePane) {
    // The fixture's text edit is editable; making it a pane must change that.
    EXPECT_TRUE(edit().isReadOnly());
    pane().appendText("kept\n");
    form_->widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->widget()));
    edit().setFocus();
    QTest::keyClicks(&edit(), "typed");
    QTest::keyClick(&edit(), Qt::Key_Backspace);
    EXPECT_EQ(shown(), "kept\n");
}

TEST_F(TextPaneTest, ShowsUtf8AndInvalidBytesAsReplacementCharacters) {
    pane().appendText("caf\xC3\xA9 ");
    pane().appendText("bad\xFF.");
    EXPECT_EQ(edit().toPlainText(), QString::fromUtf8("caf\xC3\xA9 bad") + QChar(0xFFFD) + ".");
    EXPECT_EQ(pane().text(), "caf\xC3\xA9 bad\xFF.") << "text() gives the bytes as appended";
}

TEST_F(TextPaneTest, CharacterSplitBetweenTwoAppendsIsShownWhole) {
    pane().appendText("caf\xC3");
    pane().appendText("\xA9!");
    EXPECT_EQ(edit().toPlainText(), QString::fromUtf8("caf\xC3\xA9!"));
}

TEST_F(TextPaneTest, KeepsTheEndInView) {
    form_->widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->widget()));
    for (int line = 0; line < 200; ++line) {
        pane().appendText("line " + std::to_string(line) + "\n");
    }
    QScrollBar* scrollBar = edit().verticalScrollBar();
    ASSERT_GT(scrollBar->maximum(), 0) << "the pane is too tall for the test";
    EXPECT_EQ(scrollBar->value(), scrollBar->maximum());
}

TEST_F(TextPaneTest, AppendsFromAnotherThreadReachTheWidgetInOrder) {
    pane().appendText("1 gui\n");
    appendFromOtherThread({"2 timer\n", "3 timer\n"});
    EXPECT_EQ(pane().text(), "1 gui\n2 timer\n3 timer\n") << "text() includes queued text";
    EXPECT_TRUE(testing::processEventsUntil([&] { return shown() == pane().text(); }))
        << "shown: " << shown();
    pane().appendText("4 gui\n");
    EXPECT_EQ(shown(), "1 gui\n2 timer\n3 timer\n4 gui\n");
}

TEST_F(TextPaneTest, GuiAppendShowsQueuedTextFirst) {
    appendFromOtherThread({"first\n"});
    // No events processed yet: the GUI thread's own append must not overtake the queued text.
    pane().appendText("second\n");
    EXPECT_EQ(shown(), "first\nsecond\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), "first\nsecond\n") << "the queued update showed its text again";
    EXPECT_EQ(pane().text(), "first\nsecond\n");
}

TEST_F(TextPaneTest, ManyThreadedAppendsKeepTheirOrder) {
    std::string expected;
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) {
        texts.push_back(std::to_string(i) + ",");
        expected += texts.back();
    }
    std::thread writer([&] {
        for (const std::string& text : texts) {
            std::scoped_lock lock(uiLock());
            pane().appendText(text);
        }
    });
    // The GUI thread processes events meanwhile (without the lock), as the event loop does.
    testing::processEventsUntil([&] { return pane().text().size() == expected.size(); });
    writer.join();
    EXPECT_TRUE(testing::processEventsUntil([&] { return shown() == expected; }));
    EXPECT_EQ(pane().text(), expected);
}

TEST_F(TextPaneTest, AppendAfterTheWidgetIsGoneIsHarmless) {
    auto* widget = new QPlainTextEdit;
    TextPane detached(widget);
    detached.appendText("before ");
    delete widget;
    detached.appendText("after");
    EXPECT_EQ(detached.text(), "before after");
    EXPECT_EQ(detached.widget(), nullptr);
}

TEST_F(TextPaneTest, QueuedAppendForAPaneDestroyedMeanwhileIsDropped) {
    QPlainTextEdit widget;
    auto detached = std::make_unique<TextPane>(&widget);
    std::thread writer([&] {
        std::scoped_lock lock(uiLock());
        detached->appendText("never shown");
    });
    writer.join();
    detached.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.toPlainText().isEmpty());
}

} // namespace
} // namespace toolkit
