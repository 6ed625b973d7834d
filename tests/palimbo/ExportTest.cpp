// Saving the walk-through from the desktop program: the dialog, the page of what the panes hold,
// and what the typescript says.
#include "ExportedPageText.h"
#include "FileDialogSupport.h"
#include "PalimboTestSupport.h"
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "toolkit/TestSupport.h"
#include "toolkit/UiLock.h"

#include "toolkit/Window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace palimbo {
namespace {

using testing::LongProcedure;
using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptOnceExported;
using testing::TypescriptText;

// Exports the walk-through from the desktop program's live state and checks the saved page and the
// lines added to the typescript. The fixture writes two sources, starts up with them and releases
// the shared state after each test. Most tests go through ExportAnswering, which triggers the
// export and answers the file dialog; two call ExportTo directly and so must take the UI lock
// themselves. Sources are read at start-up, so a test that rewrites one sees the old text until
// ReparseAction runs.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller goes on. An existing file is replaced.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What the page shows, its text and its data: its body, without the generator line in its head
// that names the program.
std::string BodyOf(const std::string& page) {
    const std::size_t start = page.find("<body>");
    return start == std::string::npos ? "" : page.substr(start);
}

class ExportTest : public ::testing::Test {
protected:
    // If start-up fails, the ASSERT keeps the test's body from running. The order of the files
    // matters: the name suggested for the page comes from a.c, the first one.
    void SetUp() override {
        WriteFile(folder / "a.c", "/* @proc P */\nint before; // @1\n/* @endproc */\n");
        WriteFile(folder / "b.py", "# @proc P\nx = 1  # @1\n# @proc Q\ny = 2  # @2\n");
        ASSERT_EQ(StartUpWith({(folder / "a.c").string(), (folder / "b.py").string()}),
                  StartUpOutcome::WindowsShown);
    }
    // Runs before the folder member is destroyed, so the sources still exist while the state is
    // released.
    void TearDown() override { ReleaseState(); }

    // How long ExportAnswering waits: for the export's end, or only for the dialog to go.
    enum class Until { Ended, Answered };

    // Runs the export action, or does what `ask` does (a key, a click), and answers the dialog
    // with `respond`; returns the typescript's lines written meanwhile, and once an export has
    // started, until it has ended unless only the answer is awaited.
    std::string ExportAnswering(
        const std::function<void(QFileDialog&)>& respond,
        const std::function<void()>& ask = [] { RunLocked(ExportAction); },
        Until until = Until::Ended) {
        const std::size_t before = TypescriptText().size();
        bool answered = false;
        testsupport::respondToNextFileDialog(
            [&](QFileDialog& dialog) {
                suggested = dialog.selectedFiles().value(0).toStdString();
                respond(dialog);
                answered = true;
            },
            uiLockWasFree);
        ask();
        toolkit::testing::processEventsUntil(
            [&] { return answered && testsupport::shownFileDialog() == nullptr; },
            std::chrono::seconds(10));
        QCoreApplication::processEvents();
        if (until == Until::Ended &&
            TypescriptText().find("Exporting the walk-through", before) != std::string::npos) {
            return TypescriptOnceExported(before);
        }
        return TypescriptText().substr(before);
    }

    // What the typescript says of an export to `page` that went well.
    static std::string Exported(const std::string& page) {
        return "Exporting the walk-through to " + page + " ...\nExported the walk-through to " +
               page + "\n";
    }

    testsupport::TemporaryFolder folder{"export"};
    // Filled in by the dialog helper. It starts as false, so the check also fails if no dialog
    // appears.
    bool uiLockWasFree = false;
    std::string suggested;
};

TEST_F(ExportTest, SavesWhatThePanesHoldWhereTheUserChooses) {
    // Changed on disk after start-up: the page shows what the panes show, not a fresh read.
    WriteFile(folder / "a.c", "/* @proc P */\nint after; // @1\n");
    const std::string page = (folder / "walk.html").string();
    const std::string said = ExportAnswering(
        [&](QFileDialog& dialog) { testsupport::chooseInFileDialog(dialog, page); });
    EXPECT_TRUE(uiLockWasFree);
    EXPECT_EQ(std::filesystem::path(suggested).filename(), "a.html");
    EXPECT_EQ(said, Exported(page));
    const std::string html = ReadFile(page);
    EXPECT_TRUE(testsupport::showsCodeLine(html, "int before;"));
    EXPECT_FALSE(testsupport::showsCodeLine(html, "int after;"));
    EXPECT_NE(
        html.find("<meta name=\"generator\" content=\"palimbo " PALIMBO_PROJECT_VERSION "\">"),
        std::string::npos);
}

TEST_F(ExportTest, SavesTheSamePageAsPalimboExport) {
    const std::string page = (folder / "walk.html").string();
    EXPECT_EQ(ExportAnswering(
                  [&](QFileDialog& dialog) { testsupport::chooseInFileDialog(dialog, page); }),
              Exported(page));
    const std::string exported = (folder / "exported.html").string();
    const testsupport::ChildRun run =
        testsupport::runChild(PALIMBO_EXPORT_BINARY, {"-o", exported, (folder / "a.c").string(),
                                                      (folder / "b.py").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(BodyOf(ReadFile(page)), BodyOf(ReadFile(exported)));
    EXPECT_FALSE(BodyOf(ReadFile(page)).empty());
}

// Where the user asks for the export: Ctrl+S in either window, or the controller's button.
enum class Asked { CtrlSInController, CtrlSInViews, ButtonClicked };

struct AskCase {
    const char* title;
    Asked asked;
};

// ExportTest is a plain fixture, so the parameter is added through WithParamInterface.
class AskedExportTest : public ExportTest, public ::testing::WithParamInterface<AskCase> {};

// A failed ASSERT leaves only this function; ExportAnswering then still waits up to ten seconds
// for a dialog.
void Ask(Asked asked) {
    if (asked == Asked::ButtonClicked) {
        ASSERT_NE(State().controller->exportPage, nullptr);
        auto* button = State().controller->form->widget()->findChild<QPushButton*>("export");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Export\u2026");
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    QWidget* window = asked == Asked::CtrlSInViews ? State().viewsFrame->widget()
                                                   : State().controller->form->widget();
    // A window's shortcuts fire only while it is active, so the key is sent after activation is
    // confirmed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
}

TEST_P(AskedExportTest, SavesThePage) {
    RunLocked(RunAction);
    const std::string page = (folder / "asked.html").string();
    const std::string said =
        ExportAnswering([&](QFileDialog& dialog) { testsupport::chooseInFileDialog(dialog, page); },
                        [] { Ask(GetParam().asked); });
    EXPECT_EQ(said, Exported(page));
    EXPECT_TRUE(testsupport::showsCodeLine(ReadFile(page), "int before;"));
    EXPECT_FALSE(State().running);
}

INSTANTIATE_TEST_SUITE_P(Asking, AskedExportTest,
                         ::testing::Values(AskCase{"CtrlSInController", Asked::CtrlSInController},
                                           AskCase{"CtrlSInViews", Asked::CtrlSInViews},
                                           AskCase{"ButtonClicked", Asked::ButtonClicked}),
                         [](const auto& info) { return std::string(info.param.title); });

// The page's tabs stop where the panes' do: at the file's EditorConfig width, read when the
// pane read the file.
TEST_F(ExportTest, TabsStopWhereThePanesStop) {
    WriteFile(folder / ".editorconfig", "root = true\n[*.c]\ntab_width = 4\n");
    WriteFile(folder / "a.c", "/* @proc P */\n\tint\ttabbed; // @1\n");
    RunLocked(ReparseAction);
    const std::string page = (folder / "walk.html").string();
    const std::size_t before = TypescriptText().size();
    {
        std::scoped_lock lock(toolkit::uiLock());
        ExportTo(page, State().views);
    }
    EXPECT_EQ(TypescriptOnceExported(before), Exported(page));
    EXPECT_TRUE(testsupport::showsCodeLine(ReadFile(page), "    int tabbed;"));
}

bool RunLooksPressed() {
    return qobject_cast<QAbstractButton*>(State().controller->run.widget())->isChecked();
}

std::string PositionLine() {
    return State().controller->position->text();
}

// It ends as every other action that stops a run: the Run button lets go and the position line
// stops saying the run goes on, already while the dialog is up, and after it is cancelled.
TEST_F(ExportTest, AnExportStopsARun) {
    RunLocked(RunAction);
    ASSERT_TRUE(State().running);
    ASSERT_TRUE(RunLooksPressed());
    bool pressedWhileAsked = true;
    std::string lineWhileAsked;
    ExportAnswering([&](QFileDialog& dialog) {
        pressedWhileAsked = RunLooksPressed();
        lineWhileAsked = PositionLine();
        dialog.reject();
    });
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(pressedWhileAsked);
    EXPECT_EQ(lineWhileAsked.find("running"), std::string::npos) << lineWhileAsked;
    EXPECT_FALSE(RunLooksPressed());
    EXPECT_EQ(PositionLine().find("running"), std::string::npos) << PositionLine();
}

// Reads a named pipe to its end on a thread of its own, as another program would.
std::future<std::string> ReadPipe(const std::filesystem::path& pipe) {
    return std::async(std::launch::async, [pipe] { return ReadFile(pipe); });
}

// The page is made and written on a thread of its own: written to a named pipe, it waits for the
// pipe's reader as any writer does, while the walk goes on; a second Export… asks nothing and
// says that one is under way; the reader gets the whole page, and the typescript says so.
TEST_F(ExportTest, AnExportWaitsForANamedPipesReaderWhileTheWalkGoesOn) {
    const std::filesystem::path pipe = folder / "pipe.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const std::size_t before = TypescriptText().size();
    const std::string exporting = "Exporting the walk-through to " + pipe.string() + " ...\n";
    // Past here the pipe is read, which would wait for ever without a writer.
    ASSERT_EQ(
        ExportAnswering(
            [&](QFileDialog& dialog) { testsupport::chooseToReplaceInFileDialog(dialog, pipe); },
            [] { RunLocked(ExportAction); }, Until::Answered),
        exporting);

    // P has one region in either file: each Step shows it again, the walk's last.
    RunLocked(StepAction);
    EXPECT_EQ(PositionLine(), "step 1 of 1 \u2014 last; Step starts over");
    EXPECT_EQ(State().views.front().pane->model().highlightedRegion(), 1u);

    const std::string underWay = "The walk-through is still being exported to " + pipe.string() +
                                 "; Export\u2026 again once that has finished\n";
    RunLocked(ExportAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::shownFileDialog(), nullptr);
    EXPECT_EQ(TypescriptText().substr(before), exporting + underWay);

    std::future<std::string> read = ReadPipe(pipe);
    EXPECT_EQ(TypescriptOnceExported(before),
              exporting + underWay + "Exported the walk-through to " + pipe.string() + "\n");
    const std::string page = read.get();
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(testsupport::showsCodeLine(page, "int before;"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Exit while the page is being made ends it there: nothing is written, no temporary file is left
// behind, and nothing more is said.
TEST_F(ExportTest, ExitWhileThePageIsMadeWritesNothing) {
    // Long enough to take a while to colour, so Exit comes while the page is being made.
    WriteFile(folder / "long.c", LongProcedure(100000));
    ASSERT_EQ(StartUpWith({(folder / "long.c").string()}), StartUpOutcome::WindowsShown);
    const std::filesystem::path page = folder / "long.html";
    const std::string exporting = "Exporting the walk-through to " + page.string() + " ...\n";
    const std::size_t before = TypescriptText().size();
    EXPECT_EQ(
        ExportAnswering([&](QFileDialog& dialog) { testsupport::chooseInFileDialog(dialog, page); },
                        [] { RunLocked(ExportAction); }, Until::Answered),
        exporting);
    RunLocked(ExitAction);
    toolkit::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(TypescriptText().substr(before), exporting);
    EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"a.c", "b.py", "long.c"}));
}

// A named pipe whose reader has stopped reading: Exit ends the program without waiting for it.
// The writer left behind (which a process's end takes with it) still writes the whole page once
// the reader reads on.
TEST_F(ExportTest, ExitWaitsForNoNamedPipesReader) {
    // A page larger than the pipe holds, so its writer waits for the reader.
    WriteFile(folder / "long.c", LongProcedure(2000));
    ASSERT_EQ(StartUpWith({(folder / "long.c").string()}), StartUpOutcome::WindowsShown);
    const std::filesystem::path pipe = folder / "pipe.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ExportAnswering(
        [&](QFileDialog& dialog) { testsupport::chooseToReplaceInFileDialog(dialog, pipe); },
        [] { RunLocked(ExportAction); }, Until::Answered);
    const auto pipeIsFull = [reader] {
        int buffered = 0;
        return ::ioctl(reader, FIONREAD, &buffered) == 0 &&
               buffered >= ::fcntl(reader, F_GETPIPE_SZ);
    };
    ASSERT_TRUE(toolkit::testing::processEventsUntil(pipeIsFull, std::chrono::seconds(30)));

    const auto exitPressed = std::chrono::steady_clock::now();
    RunLocked(ExitAction);
    EXPECT_LT(std::chrono::steady_clock::now() - exitPressed, exportPatienceAtExit / 2);
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));

    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0) << std::strerror(errno);
    std::string page;
    char buffer[65536];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
        page.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
}

TEST_F(ExportTest, CancellingWritesNothing) {
    const std::string said = ExportAnswering([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(said, "");
    // The two entries are the sources from SetUp, so neither a page nor a leftover temporary file
    // may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(ExportTest, AFailedWriteIsSaidAndLeavesNothing) {
    const std::string page = (folder / "gone" / "walk.html").string();
    const std::size_t before = TypescriptText().size();
    {
        std::scoped_lock lock(toolkit::uiLock());
        ExportTo(page, State().views);
    }
    EXPECT_EQ(TypescriptOnceExported(before), "Exporting the walk-through to " + page +
                                                  " ...\n*** Error trying to write file " + page +
                                                  ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

} // namespace
} // namespace palimbo
