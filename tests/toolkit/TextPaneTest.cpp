// Tests of the read-only text pane: exact appends, from the GUI thread and from others.
#include "TestSupport.h"

#include "toolkit/TextPane.h"
#include "toolkit/UiLock.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace toolkit {
namespace {

class TextPaneTest : public ::testing::Test {
protected:
    // Looked up here, on the GUI thread: the form's lookups are not for other threads.
    TextPane& pane() { return pane_; }
    QPlainTextEdit& edit() { return *qobject_cast<QPlainTextEdit*>(pane().widget()); }
    // What the widget shows once the event loop has turned, as it does after every action.
    std::string shown() {
        QCoreApplication::processEvents();
        return edit().toPlainText().toStdString();
    }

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
    EXPECT_EQ(pane().text(), expected);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(pane().text(), expected);
}

// Every append is in the pane's text at once; the widget takes all appended in one turn of the
// event loop in one change, and scrolls once.
TEST_F(TextPaneTest, TheWidgetTakesAllOfATurnsAppendsInOneChange) {
    std::vector<int> changes;
    QObject::connect(edit().document(), &QTextDocument::contentsChange,
                     [&changes](int, int, int added) { changes.push_back(added); });
    std::string expected;
    for (int line = 0; line < 50; ++line) {
        const std::string text = "line " + std::to_string(line) + "\n";
        pane().appendText(text);
        expected += text;
        ASSERT_EQ(pane().text(), expected);
    }
    EXPECT_TRUE(edit().toPlainText().isEmpty()) << "the widget waits for the event loop";
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(changes, std::vector<int>{static_cast<int>(expected.size())});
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
    EXPECT_EQ(pane().text(), "caf\xC3\xA9 bad\xFF.") << "bytes waiting are given as appended";
    EXPECT_EQ(shown(), "caf\xC3\xA9 bad\xEF\xBF\xBD.");
    EXPECT_EQ(pane().text(), shown()) << "once shown, the pane's one copy is the widget's";
}

TEST_F(TextPaneTest, CharacterSplitBetweenTwoAppendsIsShownWhole) {
    pane().appendText("caf\xC3");
    EXPECT_EQ(shown(), "caf");
    EXPECT_EQ(pane().text(), "caf\xC3") << "the character's first byte waits for the rest";
    pane().appendText("\xA9!");
    EXPECT_EQ(shown(), "caf\xC3\xA9!");
}

TEST_F(TextPaneTest, KeepsTheEndInView) {
    form_->widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->widget()));
    for (int line = 0; line < 200; ++line) {
        pane().appendText("line " + std::to_string(line) + "\n");
    }
    QCoreApplication::processEvents();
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
    EXPECT_EQ(pane().text(), "first\nsecond\n");
    EXPECT_EQ(shown(), "first\nsecond\n");
    EXPECT_EQ(shown(), "first\nsecond\n") << "a queued update showed its text again";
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

// Past keptLines lines the oldest go, and one first line says how many went: lines appended a
// turn at a time, the last line left open in some cases.
struct CapCase {
    const char* title;
    std::vector<std::size_t> linesPerTurn;
    std::string openLine; // appended after the last turn's lines, without a line end
    std::uint64_t dropped;
};

class TextPaneCapTest : public TextPaneTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(TextPaneCapTest, KeepsTheLastLinesAndSaysHowManyWentFirst) {
    const CapCase& test = GetParam();
    std::size_t next = 0;
    for (const std::size_t lines : test.linesPerTurn) {
        std::string turn;
        for (const std::size_t end = next + lines; next < end; ++next) {
            turn += "line " + std::to_string(next) + "\n";
        }
        pane().appendText(turn);
        QCoreApplication::processEvents();
    }
    pane().appendText(test.openLine);
    QCoreApplication::processEvents();

    std::string expected =
        test.dropped == 0 ? std::string() : droppedLinesNotice(test.dropped) + "\n";
    for (std::size_t line = test.dropped; line < next; ++line) {
        expected += "line " + std::to_string(line) + "\n";
    }
    expected += test.openLine;
    EXPECT_EQ(pane().droppedLines(), test.dropped);
    const std::string text = pane().text();
    EXPECT_EQ(text.substr(0, 200), expected.substr(0, 200));
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Turns, TextPaneCapTest, ::testing::Values(
    CapCase{"AtTheCapNothingGoes", {TextPane::keptLines}, "", 0},
    CapCase{"PastTheCapInOneTurn", {TextPane::keptLines + 3}, "", 3},
    CapCase{"PastTheCapOverSeveralTurnsTheNoticeIsRewritten",
            {TextPane::keptLines - 1, 2, 5}, "open", 6},
    CapCase{"PastTheCapBySeveralBlocksOfLinesAndAPart",
            {TextPane::keptLines, 3 * TextPane::linesPerBlock + 7}, "", 3 * TextPane::linesPerBlock + 7},
    CapCase{"ATurnOfMoreThanTheCapAfterADrop",
            {TextPane::keptLines + 1, 2 * TextPane::keptLines + 5}, "still open", 200'006}),
    [](const auto& info) { return std::string(info.param.title); });
// clang-format on

TEST_F(TextPaneTest, AppendAfterTheWidgetIsGoneIsHarmless) {
    auto* widget = new QPlainTextEdit;
    TextPane detached(widget);
    detached.appendText("before ");
    QCoreApplication::processEvents();
    delete widget;
    detached.appendText("after");
    QCoreApplication::processEvents();
    EXPECT_EQ(detached.widget(), nullptr);
    EXPECT_EQ(detached.text(), "") << "what the widget held went with it";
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
