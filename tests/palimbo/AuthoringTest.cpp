// What an author preparing a walk-through meets: captions, complaints that name the file and line,
// warnings for marks that almost count.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "sourcepane/Zoom.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace palimbo {
namespace {

using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;

class AuthoringTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseState();
        sourcepane::resetZoom();
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    void startWith(const std::vector<std::string>& files) {
        ASSERT_EQ(StartUpWith(files), StartUpOutcome::WindowsShown);
    }

    static QLabel* captionBar() { return qobject_cast<QLabel*>(State().captionBar->widget()); }
    static std::string shownCaption() {
        QLabel* bar = captionBar();
        return bar->isVisible() ? bar->text().toStdString() : "(hidden)";
    }
    static std::string viewsDescription() {
        return State().viewsFrame->widget()->accessibleDescription().toStdString();
    }
    static std::string positionLine() { return State().controller->position->text(); }

    testsupport::TemporaryFolder folder_{"authoring"};
};

// The first file in command-line order that captions a region gives its caption; the bar, the
// window's description and the position line follow every step, and the bar hides without one.
TEST_F(AuthoringTest, EachStepShowsTheCaptionOfTheFirstFileThatHasOne) {
    const std::string longCaption(80, 'x');
    const std::string first = write("first.c", "/* @proc Walk */\n"
                                               "one(); // @1 @caption 1 first says one\n"
                                               "two(); // @2\n"
                                               "three(); // @3\n"
                                               "// @caption 4 " +
                                                   longCaption +
                                                   "\n"
                                                   "four(); // @4\n");
    const std::string second = write("second.py", "# @proc Walk\n"
                                                  "# @caption 1 second says one\n"
                                                  "# @caption 2 second says\n"
                                                  "# @caption 2 two, over two lines\n"
                                                  "two()  # @2\n");
    startWith({first, second});
    ASSERT_EQ(State().currentProcedure, "Walk");

    struct Expected {
        std::string caption; // empty: none
        std::string positionLine;
    };
    const std::string dash = " \u2014 ";
    const std::vector<Expected> steps = {
        {"first says one", "step 1 of 4" + dash + "first says one"},
        {"second says two, over two lines",
         "step 2 of 4" + dash + "second says two, over two lines"},
        {"", "step 3 of 4"},
        {longCaption, "step 4 of 4" + dash + "last; Step starts over" + dash +
                          std::string(positionCaptionBytes, 'x') + "\u2026"},
    };
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SCOPED_TRACE("step " + std::to_string(index + 1));
        if (index > 0) {
            RunLocked(StepAction);
        }
        const Expected& expected = steps[index];
        EXPECT_EQ(shownCaption(), expected.caption.empty() ? "(hidden)" : expected.caption);
        EXPECT_EQ(viewsDescription(), expected.caption);
        EXPECT_EQ(positionLine(), expected.positionLine);
    }
    // The caption spans the window below the panes, wrapping rather than widening it.
    EXPECT_TRUE(captionBar()->wordWrap());
    EXPECT_EQ(captionBar()->width(), State().viewsFrame->widget()->width());
    EXPECT_GE(captionBar()->y(), State().viewsWindow->widget()->geometry().bottom());
}

// At least half as large again as the panes' text, at every zoom.
TEST_F(AuthoringTest, TheCaptionIsWrittenLargerThanThePanesTextAndFollowsTheZoom) {
    const std::string file = write("one.c", "/* @proc P */ x // @1 @caption 1 the pivot\n");
    startWith({file});
    for (const int step : {0, 4, -2}) {
        SCOPED_TRACE("zoom step " + std::to_string(step));
        sourcepane::setZoomStep(step);
        const QFont paneText = State().views[0].pane->widget()->font();
        const QFont caption = captionBar()->font();
        ASSERT_GT(paneText.pointSizeF(), 0);
        EXPECT_GE(caption.pointSizeF(), sourcepane::captionTextScale * paneText.pointSizeF());
    }
}

// Mark typos and names that differ only in case reach the typescript as lines an editor can jump
// to, after start-up and after each Reparse; what loads is what would load without them.
TEST_F(AuthoringTest, WarningsNameTheFileAndLineAndTheCaseCheckNamesBothFiles) {
    const std::string first = write("a.c", "/* @proc Swap */\n"
                                           "x = 1; // @2.\n"
                                           "y = 2; // @ 4\n"
                                           "z = 3; // @1\n"
                                           "/* @endproc */\n"
                                           "/* @Proc Partition */\n");
    const std::string second = write("b.py", "# @proc swap\n# @1\nx = 1\n");
    startWith({first, second});
    const std::string expectedAtLoad =
        "Loading file " + first + " ...\n" +                                  //
        first + ":2: warning: \"@2.\" is not a region tag (write \"@2\")\n" + //
        first + ":3: warning: \"@ 4\" is not a region tag (write \"@4\")\n" + //
        first + ":6: warning: \"@Proc\" is not a mark (write \"@proc\")\n" +  //
        "Loading file " + second + " ...\n";
    // The name check goes through the files most recent first, as it always has.
    const std::string nameCheck = "procedure annotation Swap not in file " + second + "\n" +
                                  "procedure annotation swap not in file " + first + "\n" +
                                  "warning: Swap (" + first + ") and swap (" + second +
                                  ") differ only in case\n";
    EXPECT_EQ(TypescriptText(), expectedAtLoad + nameCheck);
    EXPECT_EQ(State().names, (NameList{"Swap", "swap"}));
    EXPECT_EQ(State().procedureRegions, (std::vector<RegionNumber>{1}));

    const std::size_t before = TypescriptText().size();
    RunLocked(ReparseAction);
    const std::string reloaded = TypescriptText().substr(before);
    EXPECT_NE(reloaded.find(first + ":6: warning: \"@Proc\" is not a mark"), std::string::npos)
        << reloaded;
    EXPECT_TRUE(reloaded.ends_with(nameCheck)) << reloaded;
}

} // namespace
} // namespace palimbo
