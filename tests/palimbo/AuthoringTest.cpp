// What an author preparing a walk-through meets: captions, complaints that name the file and line,
// warnings for marks that almost count.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "sourcepane/pane/Zoom.h"
#include "toolkit/UiLock.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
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
    // A long line must not make the controller wider than the width it was fitted to.
    const QWidget* controller = State().controller->form->widget();
    const int narrowest = controller->minimumSizeHint().width();
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SCOPED_TRACE("step " + std::to_string(index + 1));
        if (index > 0) {
            RunLocked(StepAction);
        }
        const Expected& expected = steps[index];
        EXPECT_EQ(shownCaption(), expected.caption.empty() ? "(hidden)" : expected.caption);
        EXPECT_EQ(viewsDescription(), expected.caption);
        EXPECT_EQ(positionLine(), expected.positionLine);
        // The line shortens a long caption; its tool tip (and so its description) is whole.
        EXPECT_EQ(State().controller->position->widget()->toolTip().toStdString(),
                  expected.caption);
        QCoreApplication::processEvents(); // the layout takes the line's new size
        EXPECT_EQ(controller->minimumSizeHint().width(), narrowest);
    }
    // The caption spans the window below the panes, wrapping rather than widening it.
    EXPECT_TRUE(captionBar()->wordWrap());
    EXPECT_EQ(captionBar()->width(), State().viewsFrame->widget()->width());
    EXPECT_GE(captionBar()->y(), State().viewsWindow->widget()->geometry().bottom());
}

// The timer's steps, off the GUI thread, reach the bar and the window's description too.
TEST_F(AuthoringTest, ARunShowsEachCaptionAsItGoes) {
    const std::string file = write("run.c", "/* @proc P */\n"
                                            "a(); // @1 @caption 1 first\n"
                                            "b(); // @2 @caption 2 second\n"
                                            "c(); // @3 @caption 3 third\n");
    startWith({file});
    State().repeater->initialise(std::chrono::milliseconds(0), std::chrono::milliseconds(20));
    RunLocked(RunAction);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            std::scoped_lock lock(toolkit::uiLock());
            return !State().running;
        },
        5000));
    QTest::qWait(50); // the queued updates of the last step
    EXPECT_EQ(shownCaption(), "third");
    EXPECT_EQ(viewsDescription(), "third");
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

// --- Reload on save ----------------------------------------------------------------------------

class ReloadOnSaveTest : public AuthoringTest {
protected:
    void SetUp() override {
        walk_ = write("walk.c", walkWith({1, 2, 4}));
        other_ = write("other.py", "# @proc Walk\n# @1\nx = 1\n");
        // The tests of one process share its settings; each starts with the box off.
        KeepReloadOnSave(false);
        startWith({walk_, other_});
        // The tests' Run must not step on by itself meanwhile.
        State().repeater->initialise(std::chrono::hours(1), std::chrono::hours(1));
        // The browser lists Other, then Walk.
        State().controller->procedures.selectOnly(1);
        RunLocked(PickAction);
        RunLocked(StepAction);
        ASSERT_EQ(shownRegion(), 2u);
    }

    static std::string walkWith(const std::vector<int>& regions) {
        std::string text = "/* @proc Other */\nx(); // @1\n/* @proc Walk */\n";
        for (const int region : regions) {
            text += "step" + std::to_string(region) + "(); // @" + std::to_string(region) + "\n";
        }
        return text;
    }
    // Saves `text` as an editor does that writes a new file and renames it over the old one.
    void saveByRename(const std::string& path, const std::string& text) {
        const std::string temporary = path + ".new";
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::rename(temporary, path);
    }
    static QCheckBox* watchBox() {
        return qobject_cast<QCheckBox*>(State().controller->watch->widget());
    }
    static std::optional<RegionNumber> shownRegion() {
        const auto position = CurrentStep();
        if (!position) {
            return std::nullopt;
        }
        return State().procedureRegions[position->step - 1];
    }
    static std::size_t count(const std::string& text, const std::string& piece) {
        std::size_t found = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
            ++found;
        }
        return found;
    }
    // A reload follows a save by the quiet time and the time the reading takes; the bound is
    // generous for a busy machine running the sanitizers.
    static bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 5000);
    }

    std::string walk_;
    std::string other_;
};

TEST_F(ReloadOnSaveTest, ASaveReloadsEveryFileAndKeepsTheProcedureAndTheRegion) {
    EXPECT_FALSE(watchBox()->isChecked()); // off by default
    watchBox()->click();
    EXPECT_TRUE(ReadReloadOnSave()); // kept for the next run
    RunLocked(RunAction);
    const std::size_t before = TypescriptText().size();

    saveByRename(walk_, walkWith({1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 4; }))
        << TypescriptText().substr(before);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(shownRegion(), 2u);
    EXPECT_EQ(State().views[1].pane->model().highlightedRegion(), 2u);
    EXPECT_FALSE(State().running); // a reload stops a run, as Reparse does
    // Reparse's own lines, in its order: most recent file first.
    EXPECT_EQ(TypescriptText().substr(before),
              "Reload on save: " + walk_ + " changed\nReloading file " + other_ +
                  " ...\nReloading file " + walk_ + " ...\n" +
                  "procedure annotation Other not in file " + other_ + "\n");

    // Region 2 gone: the nearest earlier one is shown; the browser still says Walk.
    saveByRename(walk_, walkWith({1, 3, 4}));
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 3; }));
    EXPECT_EQ(shownRegion(), 1u);
    EXPECT_EQ(State().controller->procedures.firstSelected(), 1);
}

// One reload for files saved together, naming them all in command-line order.
TEST_F(ReloadOnSaveTest, TheTypescriptNamesEveryFileWhoseChangeStartedTheReload) {
    watchBox()->click();
    const std::size_t before = TypescriptText().size();
    saveByRename(other_, "# @proc Walk\n# @1\nx = 1\n# @3\ny = 2\n");
    saveByRename(walk_, walkWith({1, 2, 4, 5}));
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 5; }))
        << TypescriptText().substr(before);
    QTest::qWait(700); // no second reload
    EXPECT_EQ(count(TypescriptText().substr(before), "Reload on save: "), 1u);
    EXPECT_TRUE(TypescriptText().substr(before).starts_with("Reload on save: " + walk_ + ", " +
                                                            other_ + " changed\n"))
        << TypescriptText().substr(before);
}

// An .editorconfig that applies to a loaded file is watched as the file is: a change of its tab
// width reloads the files at the same step, and so does one made anew in the file's folder.
TEST_F(ReloadOnSaveTest, AChangeOfAnEditorConfigReloadsAtTheSameStep) {
    const std::string config = (folder_.path() / ".editorconfig").string();
    write(".editorconfig", "root = true\n[*.c]\ntab_width = 4\n");
    watchBox()->click();
    const std::size_t before = TypescriptText().size();
    saveByRename(config, "root = true\n[*.c]\ntab_width = 2\n");
    ASSERT_TRUE(waitFor([] { return State().views[1].pane->model().tabWidth() == 2; }))
        << TypescriptText().substr(before);
    EXPECT_TRUE(TypescriptText().substr(before).starts_with("Reload on save: " + config +
                                                            " changed\nReloading file "))
        << TypescriptText().substr(before);
    EXPECT_EQ(State().currentProcedure, "Walk");
    EXPECT_EQ(shownRegion(), 2u);

    // One made anew beside the file, nearer than the first: it applies, and so is watched too.
    std::filesystem::create_directory(folder_.path() / "inner");
    const std::string inner = write("inner/walk.c", walkWith({1, 2, 4}));
    startWith({inner});
    State().controller->procedures.selectOnly(1);
    RunLocked(PickAction);
    RunLocked(StepAction);
    ASSERT_EQ(shownRegion(), 2u);
    const std::size_t restarted = TypescriptText().size();
    std::ofstream(folder_.path() / "inner" / ".editorconfig") << "[*.c]\ntab_width = 3\n";
    ASSERT_TRUE(waitFor([] { return State().views[0].pane->model().tabWidth() == 3; }))
        << TypescriptText().substr(restarted);
    EXPECT_EQ(shownRegion(), 2u);
    std::filesystem::remove(config);
    ASSERT_TRUE(waitFor([&] {
        return count(TypescriptText().substr(restarted), "Reload on save: ") == 2;
    })) << "the one above is watched too: "
        << TypescriptText().substr(restarted);
}

TEST_F(ReloadOnSaveTest, ADeletedFileIsReportedOnceAndReadAgainWhenItComesBack) {
    watchBox()->click();
    const std::size_t before = TypescriptText().size();
    const std::string error = "*** OSError.E on file " + walk_ + "\n";
    std::filesystem::remove(walk_);
    ASSERT_TRUE(waitFor([&] { return count(TypescriptText().substr(before), error) == 1; }))
        << TypescriptText().substr(before);
    QTest::qWait(700); // more than twice the quiet time
    EXPECT_EQ(count(TypescriptText().substr(before), error), 1u);
    EXPECT_EQ(count(TypescriptText().substr(before), "Reloading file " + walk_), 1u);
    EXPECT_EQ(shownRegion(), 2u); // the old pane stays, and so does the walk

    std::ofstream(walk_, std::ios::binary | std::ios::trunc) << walkWith({1, 2, 5});
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 3; }));
    EXPECT_EQ(count(TypescriptText().substr(before), error), 1u);
    EXPECT_EQ(shownRegion(), 2u);
}

// What a build or a test run does beside the sources: renames a file of its own there, five
// times a second, on a thread of its own, until it goes.
class RenamingBeside {
public:
    explicit RenamingBeside(const std::filesystem::path& folder)
        : thread_([this, folder] {
              std::ofstream(folder / "beside.o") << "object";
              bool there = true;
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  std::filesystem::rename(folder / (there ? "beside.o" : "beside.tmp"),
                                          folder / (there ? "beside.tmp" : "beside.o"));
                  there = !there;
                  ++renames_;
              }
          }) {}
    ~RenamingBeside() {
        done_ = true;
        thread_.join();
    }
    RenamingBeside(const RenamingBeside&) = delete;
    RenamingBeside& operator=(const RenamingBeside&) = delete;

    int renames() const { return renames_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> renames_{0};
    std::thread thread_;
};

// Activity beside the file neither starts nor restarts the quiet time: the save shows while the
// renames go on, as soon as the quiet time and the reading allow.
TEST_F(ReloadOnSaveTest, ASaveShowsWhileAFileBesideItIsRenamedFiveTimesASecond) {
    watchBox()->click();
    const RenamingBeside build(folder_.path());
    ASSERT_TRUE(waitFor([&] { return build.renames() >= 3; }));
    const std::size_t before = TypescriptText().size();
    const auto saved = std::chrono::steady_clock::now();
    saveByRename(walk_, walkWith({1, 2, 3, 4}));
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 4; }))
        << "not shown while the renames went on";
    const auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - saved);
    ::testing::Test::RecordProperty("savedToShownMilliseconds",
                                    static_cast<int>(shownAfter.count()));
    EXPECT_EQ(count(TypescriptText().substr(before), "Reloading file " + walk_), 1u);
    // The renames alone reload nothing.
    QTest::qWait(700);
    EXPECT_EQ(count(TypescriptText().substr(before), "Reloading file " + walk_), 1u);
}

// A folder at the file's name is as good as no file: reported once, whatever is made in it, and
// read again once a file stands there again.
TEST_F(ReloadOnSaveTest, AFileReplacedByAFolderIsReportedOnceUntilAFileStandsThereAgain) {
    watchBox()->click();
    const std::size_t before = TypescriptText().size();
    const std::string error = "*** OSError.E on file " + walk_ + "\n";
    std::filesystem::remove(walk_);
    std::filesystem::create_directory(walk_);
    ASSERT_TRUE(waitFor([&] { return count(TypescriptText().substr(before), error) == 1; }))
        << TypescriptText().substr(before);
    for (int file = 0; file < 5; ++file) {
        std::ofstream(std::filesystem::path(walk_) / ("new" + std::to_string(file) + ".c")) << "x";
        QTest::qWait(100);
    }
    QTest::qWait(700); // more than twice the quiet time
    EXPECT_EQ(count(TypescriptText().substr(before), "Reloading file " + walk_), 1u)
        << TypescriptText().substr(before);
    EXPECT_EQ(shownRegion(), 2u);

    std::filesystem::remove_all(walk_);
    std::ofstream(walk_, std::ios::binary | std::ios::trunc) << walkWith({1, 2, 5});
    ASSERT_TRUE(waitFor([] { return State().procedureRegions.size() == 3; }));
    EXPECT_EQ(count(TypescriptText().substr(before), error), 1u);
    EXPECT_EQ(shownRegion(), 2u);
}

// Turned on, the box is on at the next start-up too, and watches from the start.
TEST_F(ReloadOnSaveTest, TheChoiceIsKeptForTheNextRun) {
    watchBox()->click();
    startWith({walk_, other_});
    EXPECT_TRUE(watchBox()->isChecked());
    saveByRename(walk_, walkWith({1, 2, 3, 4}));
    // The views list the most recent file first: walk.c is the second.
    EXPECT_TRUE(waitFor([] { return State().views[1].pane->listRegions("Walk").size() == 4; }));
}

TEST_F(ReloadOnSaveTest, WhileOffASaveChangesNothing) {
    watchBox()->click();
    watchBox()->click();
    EXPECT_FALSE(ReadReloadOnSave());
    const std::string before = TypescriptText();
    saveByRename(walk_, walkWith({1, 2, 3, 4}));
    QTest::qWait(700);
    EXPECT_EQ(TypescriptText(), before);
    EXPECT_EQ(State().procedureRegions.size(), 3u);
}

} // namespace
} // namespace palimbo
