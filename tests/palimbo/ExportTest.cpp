// Saving the walk-through from the desktop program: the dialog, the page of what the panes hold,
// and what the typescript says.
#include "ExportedPageText.h"
#include "FileDialogSupport.h"
#include "PalimboTestSupport.h"
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "toolkit/TestSupport.h"
#include "toolkit/UiLock.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace palimbo {
namespace {

using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    void SetUp() override {
        WriteFile(folder / "a.c", "/* @proc P */\nint before; // @1\n/* @endproc */\n");
        WriteFile(folder / "b.py", "# @proc P\nx = 1  # @1\n# @proc Q\ny = 2  # @2\n");
        ASSERT_EQ(StartUpWith({(folder / "a.c").string(), (folder / "b.py").string()}),
                  StartUpOutcome::WindowsShown);
    }
    void TearDown() override { ReleaseState(); }

    // Runs the export action, or does what `ask` does (a key, a click), and answers the dialog
    // with `respond`; returns the typescript's lines written meanwhile.
    std::string ExportAnswering(
        const std::function<void(QFileDialog&)>& respond,
        const std::function<void()>& ask = [] { RunLocked(ExportAction); }) {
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
        return TypescriptText().substr(before);
    }

    testsupport::TemporaryFolder folder{"export"};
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
    EXPECT_EQ(said, "Exported the walk-through to " + page + "\n");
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
              "Exported the walk-through to " + page + "\n");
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

class AskedExportTest : public ExportTest, public ::testing::WithParamInterface<AskCase> {};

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
    EXPECT_EQ(said, "Exported the walk-through to " + page + "\n");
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
    {
        std::scoped_lock lock(toolkit::uiLock());
        ExportTo(page, State().views);
    }
    EXPECT_TRUE(testsupport::showsCodeLine(ReadFile(page), "    int tabbed;"));
}

TEST_F(ExportTest, AnExportStopsARun) {
    RunLocked(RunAction);
    ASSERT_TRUE(State().running);
    ExportAnswering([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(State().running);
}

TEST_F(ExportTest, CancellingWritesNothing) {
    const std::string said = ExportAnswering([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(said, "");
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
    EXPECT_EQ(TypescriptText().substr(before),
              "*** Error trying to write file " + page + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

} // namespace
} // namespace palimbo
