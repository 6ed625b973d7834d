// Start-up: the command line, loading files into panes, the views window and the layout.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include "src/PalimboBundle.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/Window.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace palimbo {
namespace {

using testing::Fixture;
using testing::StartUpWith;
using testing::TypescriptText;

// Each test starts the program up inside the test process, so TearDown releases the state to keep
// its windows and panes out of the next test.
class StartUpTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseState(); }

    static std::string a() { return Fixture("startup/a.c"); }
    static std::string b() { return Fixture("startup/b.py"); }
    static std::string c() { return Fixture("startup/c.txt"); }
    static std::string missing() { return Fixture("startup/no-such-file.c"); }
};

// The view list and the window run in opposite directions: views has the last file first, while
// the window shows the files in command-line order from the top. Three panes with a bar between
// each two make five children.
TEST_F(StartUpTest, ThreeFilesStackTopToBottomWithBarsBetween) {
    ASSERT_EQ(StartUpWith({a(), b(), c()}), StartUpOutcome::WindowsShown);
    const auto& views = State().views;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].name, c());
    EXPECT_EQ(views[1].name, b());
    EXPECT_EQ(views[2].name, a());

    const auto children = State().viewsWindow->children();
    ASSERT_EQ(children.size(), 5u);
    // The first file on the command line is the last view and the topmost child.
    EXPECT_EQ(children[0], views[2].pane.get());
    EXPECT_NE(dynamic_cast<const toolkit::DividerBar*>(children[1]), nullptr);
    EXPECT_EQ(children[2], views[1].pane.get());
    EXPECT_NE(dynamic_cast<const toolkit::DividerBar*>(children[3]), nullptr);
    EXPECT_EQ(children[4], views[0].pane.get());
    EXPECT_DOUBLE_EQ(dynamic_cast<const toolkit::DividerBar*>(children[1])->size(), 1.5);

    // A search with rfind from position 0 can match at the very start and nowhere else, so this
    // tests a prefix; later messages may follow.
    EXPECT_EQ(TypescriptText().rfind("Loading file " + a() + " ...\nLoading file " + b() +
                                         " ...\nLoading file " + c() + " ...\n",
                                     0),
              0u);
}

TEST_F(StartUpTest, ASingleFileStandsAloneWithoutABar) {
    ASSERT_EQ(StartUpWith({b()}), StartUpOutcome::WindowsShown);
    ASSERT_EQ(State().viewsWindow->children().size(), 1u);
    EXPECT_EQ(State().viewsWindow->children()[0], State().views[0].pane.get());
}

// The error stands directly after the "Loading file" line it belongs to, and loading goes on with
// the next argument.
TEST_F(StartUpTest, AMissingFileIsReportedAndLeftOut) {
    ASSERT_EQ(StartUpWith({missing(), b()}), StartUpOutcome::WindowsShown);
    ASSERT_EQ(State().views.size(), 1u);
    EXPECT_EQ(State().views[0].name, b());
    EXPECT_EQ(State().viewsWindow->children().size(), 1u);
    EXPECT_EQ(TypescriptText().rfind("Loading file " + missing() +
                                         " ...\n*** Error trying to open file " + missing() +
                                         "\nLoading file " + b() + " ...\n",
                                     0),
              0u);
}

// The missing file leaves no gap and no spare bar: two panes and one bar make three children.
TEST_F(StartUpTest, AMissingFileBetweenLoadableOnesKeepsTheOthersInOrder) {
    ASSERT_EQ(StartUpWith({a(), missing(), c()}), StartUpOutcome::WindowsShown);
    const auto& views = State().views;
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].name, c());
    EXPECT_EQ(views[1].name, a());
    EXPECT_EQ(State().viewsWindow->children().size(), 3u);
}

// Equal paths are not merged; each argument gets its own pane, with a bar between the two.
TEST_F(StartUpTest, TheSamePathTwiceGivesTwoPanes) {
    ASSERT_EQ(StartUpWith({a(), a()}), StartUpOutcome::WindowsShown);
    ASSERT_EQ(State().views.size(), 2u);
    EXPECT_NE(State().views[0].pane, State().views[1].pane);
    EXPECT_EQ(State().viewsWindow->children().size(), 3u);
}

// Four is the largest number accepted; five end in the usage error tested below. The first and
// last argument are the same file, which counts twice.
TEST_F(StartUpTest, FourFilesAllLoad) {
    ASSERT_EQ(StartUpWith({a(), b(), c(), a()}), StartUpOutcome::WindowsShown);
    EXPECT_EQ(State().views.size(), 4u);
}

TEST_F(StartUpTest, BothWindowsAreShownWithTheirTitles) {
    ASSERT_EQ(StartUpWith({a()}), StartUpOutcome::WindowsShown);
    EXPECT_FALSE(toolkit::isWindowDeleted(*State().viewsFrame));
    EXPECT_EQ(State().viewsFrame->widget()->windowTitle().toStdString(), "Palimbo Code Views");
    EXPECT_EQ(State().controller->form->widget()->windowTitle().toStdString(),
              "Palimbo Controller");
    EXPECT_TRUE(State().viewsFrame->widget()->isVisible());
    EXPECT_TRUE(State().controller->form->widget()->isVisible());
    // Showing the windows starts nothing: the program is not running and the repeater waits.
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().repeater->isStarted());
}

// The windows tell the desktop which menu entry is theirs, so that a task bar shows its icon and
// name and groups the two windows under it: on Wayland by the entry's name, on X11 by the window
// class, which the entry must give as StartupWMClass since its name is not the program's.
TEST_F(StartUpTest, TheWindowsNameTheMenuEntryThatIsInstalled) {
    ASSERT_EQ(StartUpWith({a()}), StartUpOutcome::WindowsShown);
    const std::string entryId = QGuiApplication::desktopFileName().toStdString();
    // Stops here when no name was set, since the path below would otherwise lead to a file called
    // just ".desktop".
    ASSERT_FALSE(entryId.empty());
    std::ifstream entry(std::string(PALIMBO_SOURCE_DIR) + "/share/" + entryId + ".desktop");
    ASSERT_TRUE(entry.is_open()) << "no menu entry named " << entryId << ".desktop";
    std::string line;
    std::string windowClass;
    while (std::getline(entry, line)) {
        // Takes what follows the equals sign. An entry without this line leaves windowClass empty,
        // and the comparison with the application name then fails.
        if (line.starts_with("StartupWMClass=")) {
            windowClass = line.substr(line.find('=') + 1);
        }
    }
    EXPECT_EQ(windowClass, QCoreApplication::applicationName().toStdString());
}

// With four files a load writes a dozen lines; the built-in layout, at the natural size it is
// given beside the views on any usual screen, shows at least eight of them without scrolling, in
// the font the desktop gives the typescript. (This test's screen is too small for the two side
// by side.)
TEST_F(StartUpTest, TheBuiltInLayoutShowsEightLinesOfTheTypescript) {
    ASSERT_EQ(StartUpWith({a()}), StartUpOutcome::WindowsShown);
    // The cast gives null if the layout puts another kind of widget there, and the viewport and
    // document used below exist for a text edit.
    auto* typescript = qobject_cast<QPlainTextEdit*>(State().controller->typescript.widget());
    ASSERT_NE(typescript, nullptr);
    QWidget* controller = State().controller->form->widget();
    // Gives the window its natural size whatever size it was shown at. The events must be
    // processed before measuring, so that the layout has passed the new size on to the viewport.
    controller->resize(controller->sizeHint());
    QCoreApplication::processEvents();
    const int lineSpacing = QFontMetrics(typescript->font()).lineSpacing();
    // The document keeps its margin above and below the text, and neither counts as room for
    // lines. With a margin of 4 and a line spacing of 15, the viewport would need 8 * 15 + 8 = 128
    // pixels.
    const int margins = 2 * static_cast<int>(typescript->document()->documentMargin());
    EXPECT_GE(typescript->viewport()->height() - margins, 8 * lineSpacing)
        << "viewport " << typescript->viewport()->height() << " px, a line " << lineSpacing
        << " px";
}

// Covers both ends of the range, no file and five. The controller and the typescript exist all the
// same, but the window stays hidden and the typescript empty. StartUpWith releases the first
// round's state before the second.
TEST_F(StartUpTest, AUsageErrorStillBuildsTheControllerButShowsNothing) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{a(), a(), a(), a(), a()}}) {
        ASSERT_EQ(StartUpWith(arguments), StartUpOutcome::Ended);
        ASSERT_NE(State().controller, nullptr);
        ASSERT_NE(State().typescript, nullptr);
        EXPECT_FALSE(State().controller->form->widget()->isVisible());
        EXPECT_TRUE(State().views.empty());
        EXPECT_EQ(TypescriptText(), "");
    }
}

// The count of arguments is fine here, so this ends later than a usage error; neither the views
// window nor its frame is left set, and the controller stays hidden.
TEST_F(StartUpTest, NoLoadableFileEndsWithoutWindows) {
    ASSERT_EQ(StartUpWith({missing(), missing()}), StartUpOutcome::Ended);
    EXPECT_EQ(State().viewsWindow, nullptr);
    EXPECT_EQ(State().viewsFrame, nullptr);
    EXPECT_FALSE(State().controller->form->widget()->isVisible());
}

// --- The layout ---------------------------------------------------------------------------

TEST(PalimboBundleTest, LooksUpOnlyTheExactLayoutName) {
    const auto& bundle = PalimboBundle::Get();
    // Equal addresses show that Get hands out one shared object and not a copy per call.
    EXPECT_EQ(&bundle, &PalimboBundle::Get());
    const auto layout = bundle.LookUp("Palimbo.plf");
    ASSERT_TRUE(layout.has_value());
    EXPECT_NE(layout->find("<ui"), std::string::npos);
    // Near misses in case, in blanks before or after, in length and with a trailing newline, and
    // the empty name. None may match, so the lookup neither trims nor folds case.
    for (const char* name : {"palimbo.plf", "Palimbo.plf ", " Palimbo.plf", "Palimbo.pl", "",
                             "Palimbo.plf\n", "PALIMBO.PLF"}) {
        EXPECT_FALSE(bundle.LookUp(name).has_value()) << '"' << name << '"';
    }
}

// Adds a folder of its own to the start-up fixture, which the tests pass to StartUpWith as the
// layout directory. It holds no layout until writeLayout is called.
class LayoutDirectoryTest : public StartUpTest {
protected:
    void writeLayout(const std::string& text) {
        // Opening the file empties it first, so a test can call this repeatedly and each layout
        // replaces the one before.
        std::ofstream(directory_ / "Palimbo.plf", std::ios::binary) << text;
    }
    std::string directory() const { return directory_.path().string(); }

    // The built-in layout with one button's label changed, so the test can tell which was used.
    static std::string relabelledLayout() {
        // Works on a copy, so the bundle's own text stays as it is for the fallback.
        std::string layout = *PalimboBundle::Get().LookUp("Palimbo.plf");
        const std::string label = "<string>Reparse</string>";
        // The label must occur in the built-in layout: if it did not, find would give npos and
        // replace would throw std::out_of_range, which fails the test.
        layout.replace(layout.find(label), label.size(), "<string>Read again</string>");
        return layout;
    }

private:
    testsupport::TemporaryFolder directory_{"layout"};
};

// The changed label can come from the file alone, so reading it back from the button proves which
// layout was used.
TEST_F(LayoutDirectoryTest, ALayoutInTheDirectoryReplacesTheBuiltInOne) {
    writeLayout(relabelledLayout());
    ASSERT_EQ(StartUpWith({a()}, directory()), StartUpOutcome::WindowsShown);
    EXPECT_EQ(State().controller->reparse.label(), "Read again");
}

// Found beside the layout, not in the current directory, which holds no such file.
TEST_F(LayoutDirectoryTest, AnIconBesideTheLayoutIsShownOnItsButton) {
    std::string layout = relabelledLayout();
    const std::string button = "<widget class=\"QPushButton\" name=\"reparse\">";
    // Inserted directly after the opening tag, so the property becomes a child of the reparse
    // button. The icon is named without a folder, which leaves it to the loader where to look.
    layout.insert(layout.find(button) + button.size(),
                  "<property name=\"icon\"><iconset><normaloff>reload.png</normaloff></iconset>"
                  "</property>");
    writeLayout(layout);
    QImage icon(16, 16, QImage::Format_RGB32);
    // One plain colour, so that a single pixel is enough to recognise the icon later.
    icon.fill(Qt::darkGreen);
    ASSERT_TRUE(icon.save(QString::fromStdString(directory() + "/reload.png")));
    // A file of that name in the current directory could satisfy the lookup too, and the test
    // would then prove nothing.
    ASSERT_FALSE(std::filesystem::exists("reload.png"));

    ASSERT_EQ(StartUpWith({a()}, directory()), StartUpOutcome::WindowsShown);
    EXPECT_EQ(State().controller->reparse.label(), "Read again");
    const auto* reparse =
        State().controller->form->widget()->findChild<QAbstractButton*>("reparse");
    ASSERT_NE(reparse, nullptr);
    // Asks for the size the image was saved in and compares a pixel at its centre, away from the
    // edges. An icon that was not found would not give this colour.
    EXPECT_EQ(reparse->icon().pixmap(QSize(16, 16)).toImage().pixel(8, 8),
              QColor(Qt::darkGreen).rgb());
}

// PALIMBO is set here but the folder is empty, and the start-up still reaches its windows.
TEST_F(LayoutDirectoryTest, ADirectoryWithoutALayoutLeavesTheBuiltInOne) {
    ASSERT_EQ(StartUpWith({a()}, directory()), StartUpOutcome::WindowsShown);
    EXPECT_EQ(State().controller->reparse.label(), "Reparse");
}

// Four layouts fail in different ways: text that is no layout, one without a widget named
// typescript, one whose list is a label, and an empty form. The middle two start from the
// relabelled text, so the label "Reparse" shows that nothing of them was used.
TEST_F(LayoutDirectoryTest, AnUnusableLayoutFallsBackToTheBuiltInOne) {
    std::string withoutTypescript = relabelledLayout();
    // 17 is the length of name="typescript" with its quotes, so exactly the attribute is replaced;
    // it has to change if the searched text does.
    withoutTypescript.replace(withoutTypescript.find("name=\"typescript\""), 17, "name=\"other\"");
    std::string browserAsText = relabelledLayout();
    // Likewise 19 is the length of class="QListWidget". The first list widget in the layout turns
    // into a label and keeps its name.
    browserAsText.replace(browserAsText.find("class=\"QListWidget\""), 19, "class=\"QLabel\"");
    for (const std::string& layout : {std::string("this is not a layout"), withoutTypescript,
                                      browserAsText, std::string("<ui version=\"4.0\"></ui>")}) {
        writeLayout(layout);
        // Each round is a whole new start-up that reads the file just written. The layout is
        // printed on failure to tell which of the four it was.
        ASSERT_EQ(StartUpWith({a()}, directory()), StartUpOutcome::WindowsShown) << layout;
        EXPECT_EQ(State().controller->reparse.label(), "Reparse");
    }
}

} // namespace
} // namespace palimbo
