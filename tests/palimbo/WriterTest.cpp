// The typescript writer: how texts reach the pane, its positions, and the interruption test.
#include "src/Writer.h"

#include "io/BaseWriter.h"
#include "toolkit/TextPane.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A typescript pane that records the size of every change made to its widget.
class RecordingTypescript {
public:
    // The connection's lambda captures this, so the object has to stay at one address while the
    // document can still signal. Of the three numbers in contentsChange, the last is the count of
    // characters added; position and removals are ignored.
    RecordingTypescript() : pane_(widget_) {
        widget_->setReadOnly(true);
        QObject::connect(widget_->document(), &QTextDocument::contentsChange,
                         [this](int, int, int added) { appendSizes.push_back(added); });
    }

    toolkit::TextPane& pane() { return pane_; }
    // What the pane holds: a write is in it when the write returns.
    std::string text() const { return pane_.text(); }
    // What its widget shows once the event loop has turned.
    std::string shownAfterTurn() const {
        // Without this turn of the event loop the widget would still lack what was written since
        // the last one, and no change would have been recorded.
        QCoreApplication::processEvents();
        return widget_->toPlainText().toStdString();
    }

    // One entry per contentsChange signal, in the order they arrive. It stays empty while the
    // document is unchanged, which is what the case of length 0 expects.
    std::vector<int> appendSizes;

private:
    // Declared before pane_ because members are initialised in declaration order and pane_ is
    // built from this pointer. Swapped, pane_ would be given an indeterminate value.
    QPlainTextEdit* widget_ = new QPlainTextEdit;
    toolkit::TextPane pane_;
};

struct SplitCase {
    std::size_t length;
    // The changes expected after one turn of the event loop: none for an empty text, otherwise a
    // single one of the full length.
    std::vector<int> appendSizes;
};

class WriterSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The writer hands its text on 100 characters at a time, and each is in the pane when the write
// returns; the widget takes everything written before the event loop turns in one change.
TEST_P(WriterSplitTest, TextIsInThePaneAtOnceAndReachesTheWidgetInOneChange) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    std::string text;
    // The letters repeat every 26 characters, which does not divide 100, so the second hundred
    // starts with w (100 % 26 = 22) and not with a. A portion lost, doubled or out of order
    // therefore shows in the comparison.
    for (std::size_t index = 0; index < GetParam().length; ++index) {
        text.push_back(static_cast<char>('a' + index % 26));
    }

    writer->putText(text);

    EXPECT_EQ(typescript.text(), text);
    // This has to come before the check of appendSizes, since it turns the event loop and so lets
    // the change reach the widget.
    EXPECT_EQ(typescript.shownAfterTurn(), text);
    EXPECT_EQ(typescript.appendSizes, GetParam().appendSizes);
    EXPECT_EQ(writer->lo(), text.size());
    EXPECT_EQ(writer->cur(), text.size());
    // The buffer is empty again after a write, so lo and cur meet at the end of the text and hi
    // lies one buffer further. For 250 characters the three are 250, 250 and 350.
    EXPECT_EQ(writer->hi(), text.size() + 100);
}

// The lengths lie on and around multiples of the 100-character buffer. 250 takes three portions
// (100, 100, 50) and 101 takes two, yet each still expects one change in the widget.
INSTANTIATE_TEST_SUITE_P(Lengths, WriterSplitTest,
                         ::testing::Values(SplitCase{0, {}}, SplitCase{1, {1}},
                                           SplitCase{100, {100}}, SplitCase{101, {101}},
                                           SplitCase{200, {200}}, SplitCase{250, {250}}));

TEST(WriterTest, StartsWithTheInitialFields) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    EXPECT_EQ(writer->buffer().size(), 100u);
    EXPECT_EQ(writer->bufferStart(), 0u);
    EXPECT_EQ(writer->lo(), 0u);
    EXPECT_EQ(writer->cur(), 0u);
    EXPECT_EQ(writer->hi(), 100u);
    EXPECT_FALSE(writer->closed());
    EXPECT_FALSE(writer->seekable());
    EXPECT_FALSE(writer->buffered());
    // Addresses are compared, so the writer has to refer to the very pane it was given; an equal
    // copy would fail.
    EXPECT_EQ(&writer->target(), &typescript.pane());
}

TEST(WriterTest, TextsStandOneBehindTheOtherWithNothingAdded) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    writer->putText("Loading file a.c ...\n");
    // An empty text between two others must neither add anything nor move the position.
    writer->putText("");
    writer->putText("x");
    writer->putCharacter('y');
    writer->putText(std::string(150, 'z'));
    EXPECT_EQ(typescript.text(), "Loading file a.c ...\nxy" + std::string(150, 'z'));
    EXPECT_EQ(typescript.shownAfterTurn(), typescript.text());
    // The first text has 21 characters, x and y make 23, and the 150 that follow cross the
    // buffer's end on the way to 173.
    EXPECT_EQ(writer->cur(), 23u + 150u);
    EXPECT_EQ(writer->lo(), writer->cur());
    EXPECT_EQ(writer->hi(), writer->cur() + 100);
}

TEST(WriterTest, SeekAnywhereOnlyFlushes) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    writer->putText("abc");
    // The positions lie at the start, exactly at the end and far beyond it. None of them moves cur
    // from 3, because putText had already flushed and nothing is left to write.
    for (const io::BaseWriter::Position position : {0ull, 3ull, 1ull << 40}) {
        writer->seek(position);
        EXPECT_EQ(writer->cur(), 3u);
        EXPECT_EQ(writer->lo(), 3u);
        EXPECT_EQ(writer->hi(), 103u);
    }
    EXPECT_EQ(typescript.text(), "abc");
}

TEST(WriterTest, InterruptionFailsTheWriteAfterTheTextIsInThePane) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    // The request is pending before the write begins, so it is the write's own flush that finds
    // it.
    io::requestInterruption();
    EXPECT_THROW(writer->putText("first\n"), io::InterruptedError);
    EXPECT_EQ(typescript.text(), "first\n");
    // The positions advance although the call throws. If they stayed at 0, the text would count as
    // unwritten and could be appended again by the next write.
    EXPECT_EQ(writer->lo(), 6u);
    EXPECT_EQ(writer->cur(), 6u);

    // The request was consumed: the next write succeeds and nothing is appended twice.
    writer->putText("second\n");
    EXPECT_EQ(typescript.text(), "first\nsecond\n");
}

TEST(WriterTest, InterruptionIsTestedAlsoForTheEmptyText) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    io::requestInterruption();
    EXPECT_THROW(writer->putText(""), io::InterruptedError);
    EXPECT_EQ(typescript.text(), "");
    // The exception used up the request. This also shows that none is left over for a later test
    // on the same thread.
    EXPECT_FALSE(io::testAndClearInterruption());
}

TEST(WriterTest, InterruptionInAFullBufferFlushLeavesTheRestUnwritten) {
    RecordingTypescript typescript;
    auto writer = palimbo::NewWriter(typescript.pane());
    io::requestInterruption();
    // The hundred a's fill the buffer and are flushed before the interruption is raised, so the
    // call ends before any b is handed on. Both positions stop at 100, the end of what was
    // delivered.
    EXPECT_THROW(writer->putText(std::string(100, 'a') + std::string(50, 'b')),
                 io::InterruptedError);
    EXPECT_EQ(typescript.text(), std::string(100, 'a'));
    EXPECT_EQ(writer->lo(), 100u);
    EXPECT_EQ(writer->cur(), 100u);
}

TEST(WriterTest, InterruptionConcernsOnlyTheThreadAskedToStop) {
    io::requestInterruption();
    // Starts as true so that the check below can pass only if the other thread really stored
    // false.
    bool seenElsewhere = true;
    std::thread other([&] { seenElsewhere = io::testAndClearInterruption(); });
    // The join makes the other thread's result visible here; reading it earlier would be a data
    // race.
    other.join();
    EXPECT_FALSE(seenElsewhere);
    // The request is still pending for this thread, and asking clears it, so that it cannot
    // interrupt a write in a later test.
    EXPECT_TRUE(io::testAndClearInterruption());
}

} // namespace
