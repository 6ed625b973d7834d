// Tests of resource lookup in directories and bundles, of building forms and of control lookup.
#include "TemporaryFolder.h"
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/ResourcePath.h"
#include "toolkit/TextPane.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace toolkit {
namespace {

using ::testing::HasSubstr;
using testing::MapBundle;

// Checks how a named resource is found, how a form is built from it and how controls are then
// taken from the form by name. Texts come from files in a temporary directory or from an in-memory
// bundle, and ResourcePath passes the first match on to loadForm together with its origin.
// Failures at each stage are expected as LayoutError, and the tests read the message to see that
// it names the resource, file or control concerned. The closing tests also capture Qt's log, to
// tell layouts that are rejected from those that load with a complaint.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(out.is_open()) << file;
    out << text;
}

class ResourcePathTest : public ::testing::Test {
protected:
    // Shared.txt exists in both places with different texts, so the text found shows which place
    // answered. BundleOnly.txt starts out in the bundle alone, and some tests add a file or
    // directory of that name to shadow it.
    void SetUp() override { writeFile(directoryPath() / "Shared.txt", "from the directory"); }
    const std::filesystem::path& directoryPath() const { return directory_.path(); }

    testsupport::TemporaryFolder directory_{"resources"};
    MapBundle bundle_{
        MapBundle::Texts{{"Shared.txt", "from the bundle"}, {"BundleOnly.txt", "bundle text"}}};
};

struct FindCase {
    const char* title;
    const char* name;
    bool withDirectory; // the temporary directory first, else an empty (unset) directory path
    const char* expectedText;
    bool expectFileOrigin;
};

class ResourcePathFindTest : public ResourcePathTest,
                             public ::testing::WithParamInterface<FindCase> {};

TEST_P(ResourcePathFindTest, TakesTheFirstPlaceThatHoldsTheResource) {
    const FindCase& c = GetParam();
    ResourcePath path;
    // Places are searched in the order they are added, so the directory goes first. An unset
    // directory is passed as an empty path, which must not stop the search from reaching the
    // bundle.
    path.addDirectory(c.withDirectory ? directoryPath() : std::filesystem::path())
        .addBundle(bundle_);
    const Resource resource = path.find(c.name);
    EXPECT_EQ(resource.text, c.expectedText);
    // The origin is the full file path for a directory hit and the fixed word "built-in" for a
    // bundle hit.
    if (c.expectFileOrigin) {
        EXPECT_EQ(resource.origin, (directoryPath() / c.name).string());
    } else {
        EXPECT_EQ(resource.origin, "built-in");
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ResourcePathFindTest,
                         ::testing::Values(FindCase{"DirectoryShadowsBundle", "Shared.txt", true,
                                                    "from the directory", true},
                                           FindCase{"BundleWhenDirectoryLacksIt", "BundleOnly.txt",
                                                    true, "bundle text", false},
                                           FindCase{"BundleWhenDirectoryUnset", "Shared.txt", false,
                                                    "from the bundle", false}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(ResourcePathTest, EmptyDirectoryPathAddsNoPlace) {
    ResourcePath path;
    path.addDirectory({}).addBundle(bundle_);
    // Only the bundle counts. If the empty path were kept as a place, names would be looked up
    // relative to the current directory.
    EXPECT_EQ(path.places().size(), 1u);
}

TEST_F(ResourcePathTest, EmptyFileInDirectoryIsFoundAndShadowsBundle) {
    writeFile(directoryPath() / "BundleOnly.txt", "");
    const Resource resource =
        ResourcePath().addDirectory(directoryPath()).addBundle(bundle_).find("BundleOnly.txt");
    // Empty text is a valid result here, so a search must tell "found but empty" from "not found"
    // and not go on to the bundle's "bundle text".
    EXPECT_EQ(resource.text, "");
    EXPECT_EQ(resource.origin, (directoryPath() / "BundleOnly.txt").string());
}

TEST_F(ResourcePathTest, ResourceNoPlaceHoldsIsAnErrorNamingIt) {
    const ResourcePath path = ResourcePath().addDirectory(directoryPath()).addBundle(bundle_);
    try {
        path.find("Missing.plf");
        FAIL() << "no error";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"Missing.plf\""));
        // The message also says where the search looked, here the directory that was tried.
        EXPECT_THAT(error.what(), HasSubstr(directoryPath().string()));
    }
    // A path with no places at all fails in the same way and does not return an empty resource.
    EXPECT_THROW(ResourcePath().find("Missing.plf"), LayoutError);
}

TEST_F(ResourcePathTest, DirectoryOfThatNameIsAnErrorNotAMiss) {
    // The bundle holds this name too, so treating the directory entry as a miss would silently
    // give the bundle's text. An entry that exists but cannot be read as a file ends the search.
    std::filesystem::create_directory(directoryPath() / "BundleOnly.txt");
    const ResourcePath path = ResourcePath().addDirectory(directoryPath()).addBundle(bundle_);
    try {
        path.find("BundleOnly.txt");
        FAIL() << "the bundle's text was taken instead";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr((directoryPath() / "BundleOnly.txt").string()));
    }
}

TEST_F(ResourcePathTest, UnreadableFileIsAnErrorNamingTheFile) {
    // Root can read a file whatever its permission bits say, so the failure this test needs could
    // not be brought about.
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not stop root from reading";
    }
    const std::filesystem::path file = directoryPath() / "BundleOnly.txt";
    writeFile(file, "secret");
    // The file still exists but cannot be opened, and that must be reported, not passed over in
    // favour of the bundle's text.
    std::filesystem::permissions(file, std::filesystem::perms::none);
    const ResourcePath path = ResourcePath().addDirectory(directoryPath()).addBundle(bundle_);
    try {
        path.find("BundleOnly.txt");
        FAIL() << "the bundle's text was taken instead";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr(file.string()));
    }
}

struct SizeCase {
    const char* title;
    std::uintmax_t fileSize;
    bool accepted;
};

class ResourceSizeTest : public ResourcePathTest, public ::testing::WithParamInterface<SizeCase> {};

// A sparse file: its size costs no room, and reading it all would cost time.
TEST_P(ResourceSizeTest, AFileLargerThanTheLimitIsAnErrorSayingSo) {
    const std::filesystem::path file = directoryPath() / "Sized.plf";
    writeFile(file, "");
    // Growing the empty file sets its length without writing data, so even the gigabyte case is
    // quick to set up.
    std::filesystem::resize_file(file, GetParam().fileSize);
    const ResourcePath path = ResourcePath().addDirectory(directoryPath());
    // The limit is 1,048,576 bytes, which the error message below gives as 1 MiB.
    constexpr std::uintmax_t limit = std::uintmax_t{1} << 20;
    if (GetParam().accepted) {
        EXPECT_EQ(path.find("Sized.plf", limit).text.size(), GetParam().fileSize);
        return;
    }
    try {
        path.find("Sized.plf", limit);
        FAIL() << "the file was read";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr(file.string()));
        EXPECT_THAT(error.what(), HasSubstr("larger than 1 MiB"));
    }
}

// The limit is inclusive: 1,048,576 bytes are accepted and 1,048,577 are refused.
INSTANTIATE_TEST_SUITE_P(Sizes, ResourceSizeTest,
                         ::testing::Values(SizeCase{"AtTheLimit", std::uintmax_t{1} << 20, true},
                                           SizeCase{"OneByteOver", (std::uintmax_t{1} << 20) + 1,
                                                    false},
                                           SizeCase{"AGigabyte", std::uintmax_t{1} << 30, false}),
                         [](const auto& info) { return std::string(info.param.title); });

// --- loadForm ---------------------------------------------------------------------------------

TEST(LoadFormTest, BuildsTheFixtureFormWithItsControls) {
    std::unique_ptr<Form> form = testing::loadControlsForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->widget(), nullptr);
    EXPECT_EQ(form->resourceName(), "Controls.ui");
    // The origin carries over from the resource to the form, which lets later lookup errors name
    // the file.
    EXPECT_EQ(form->origin(), (testing::fixtureDirectory() / "Controls.ui").string());
    EXPECT_EQ(form->button("go").label(), "Go");
    EXPECT_EQ(form->listBrowser("names").widget()->objectName(), "names");
    EXPECT_EQ(form->textPane("log").widget()->objectName(), "log");
}

TEST(LoadFormTest, HandlesAreMadeOnceAndKept) {
    std::unique_ptr<Form> form = testing::loadControlsForm();
    // Comparing addresses shows that a second lookup returns the same object, so a reference taken
    // earlier stays usable for as long as the form lives.
    EXPECT_EQ(&form->listBrowser("names"), &form->listBrowser("names"));
    EXPECT_EQ(&form->button("go"), &form->button("go"));
    EXPECT_EQ(&form->textPane("log"), &form->textPane("log"));
}

TEST(LoadFormTest, FormDeletesItsWidgetsWhenDestroyed) {
    std::unique_ptr<Form> form = testing::loadControlsForm();
    // A QPointer turns null when its object is destroyed, so it can be tested after the reset,
    // when a plain pointer would dangle.
    QPointer<QWidget> root = form->widget();
    QPointer<QWidget> list = form->listBrowser("names").widget();
    form.reset();
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(list.isNull());
}

struct BadLayoutCase {
    const char* title;
    const char* text;
};

class BadLayoutTest : public ::testing::TestWithParam<BadLayoutCase> {};

TEST_P(BadLayoutTest, IsALayoutErrorNamingTheResource) {
    // The layout is served from a bundle, which is why the message must give "built-in" as its
    // origin.
    const MapBundle bundle(MapBundle::Texts{{"Broken.plf", GetParam().text}});
    try {
        std::unique_ptr<Form> form = loadForm("Broken.plf", ResourcePath().addBundle(bundle));
        FAIL() << "a form was built";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"Broken.plf\""));
        EXPECT_THAT(error.what(), HasSubstr("built-in"));
    }
}

// The cases fail at different depths: nothing to parse, text that is not XML, XML that breaks off,
// well-formed XML with the wrong root element, and a proper root without a widget to build.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadLayoutTest,
    ::testing::Values(
        BadLayoutCase{"Empty", ""}, BadLayoutCase{"Garbage", "\x01\x02 not <xml at all"},
        BadLayoutCase{"UnclosedElement", "<ui version=\"4.0\"><widget class=\"QWidget\">"},
        BadLayoutCase{"XmlThatIsNotALayout", "<html><body><p>hello</p></body></html>"},
        BadLayoutCase{"LayoutWithoutWidget", "<ui version=\"4.0\"><class>X</class></ui>"}),
    [](const auto& info) { return std::string(info.param.title); });

// True when some pixel of the widget, drawn now, is the red of the test image.
bool showsTheRedImage(QWidget& widget) {
    // Grabbing renders the widget into a pixmap, so the check sees what is painted and not just
    // which properties were set.
    const QImage drawn = widget.grab().toImage();
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // One exact match is enough, because where the image lands depends on layout and
            // style. The value from qRgb is fully opaque, and the comparison includes alpha.
            if (drawn.pixel(x, y) == qRgb(255, 0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// A pixmap, an icon, a rich-text image and a style sheet's image, each named "icon.png", which
// stands beside the layout and not in the current directory.
TEST(LoadFormTest, ImagesBesideTheLayoutAreTheOnesShown) {
    const testsupport::TemporaryFolder scratch("images");
    const std::filesystem::path layoutDirectory = scratch / "layout";
    std::filesystem::create_directory(layoutDirectory);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((layoutDirectory / "icon.png").string())));
    // Each of the four widgets reaches the image by a different route, so one may work while
    // another fails. The img tag is escaped so that the XML parser hands it on as text, which the
    // label then shows as rich text.
    writeFile(layoutDirectory / "Pictures.ui",
              "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"root\">"
              "<layout class=\"QVBoxLayout\">"
              "<item><widget class=\"QLabel\" name=\"picture\"><property name=\"pixmap\">"
              "<pixmap>icon.png</pixmap></property></widget></item>"
              "<item><widget class=\"QPushButton\" name=\"button\"><property name=\"icon\">"
              "<iconset><normaloff>icon.png</normaloff></iconset></property></widget></item>"
              "<item><widget class=\"QLabel\" name=\"words\"><property name=\"text\">"
              "<string>&lt;img src=\"icon.png\"&gt;</string></property></widget></item>"
              "<item><widget class=\"QLabel\" name=\"styled\"><property name=\"styleSheet\">"
              "<string>image: url(icon.png);</string></property></widget></item>"
              "</layout></widget></ui>");
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end; otherwise later tests would run inside the scratch folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The scratch folder itself has no icon.png, only its "layout" subfolder does, so a name
    // resolved against the current directory finds nothing.
    std::filesystem::current_path(scratch.path());

    std::unique_ptr<Form> form =
        loadForm("Pictures.ui", ResourcePath().addDirectory(layoutDirectory));
    // Showing the form applies the style sheet and lays out the children, so the labels have their
    // real size when they are drawn.
    form->widget()->show();
    auto* picture = form->widget()->findChild<QLabel*>("picture");
    auto* button = form->widget()->findChild<QPushButton*>("button");
    auto* words = form->widget()->findChild<QLabel*>("words");
    auto* styled = form->widget()->findChild<QLabel*>("styled");
    ASSERT_TRUE(picture && button && words && styled);
    EXPECT_EQ(picture->pixmap().size(), QSize(8, 8));
    // Pixel (4, 4) lies inside the 8 by 8 image, and its colour shows that the icon was loaded and
    // is not an empty pixmap.
    EXPECT_EQ(button->icon().pixmap(QSize(8, 8)).toImage().pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_TRUE(showsTheRedImage(*words));
    EXPECT_TRUE(showsTheRedImage(*styled));
    std::filesystem::current_path(previous);
}

TEST(LoadFormTest, MissingResourceIsALayoutError) {
    EXPECT_THROW(loadForm("Nowhere.plf", ResourcePath().addDirectory(testing::fixtureDirectory())),
                 LayoutError);
}

// --- Control lookup ---------------------------------------------------------------------------

struct LookupCase {
    const char* title;
    // The lookup is stored as a function so that one test body can cover the three kinds of
    // control.
    std::function<void(Form&)> lookUp;
    const char* control;
};

class ControlLookupErrorTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ControlLookupErrorTest, NamesTheResourceAndTheControl) {
    std::unique_ptr<Form> form = testing::loadControlsForm();
    try {
        GetParam().lookUp(*form);
        FAIL() << "no error";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"Controls.ui\""));
        // The origin is expected beside the resource name, since the same name may exist in
        // several places.
        EXPECT_THAT(error.what(), HasSubstr(form->origin()));
        EXPECT_THAT(error.what(), HasSubstr(std::string("\"") + GetParam().control + "\""));
    }
}

// The first three names are not in the form at all. The other five belong to controls of a
// different kind, such as "log", a text edit asked for as a list; these must fail just as clearly
// and not give a handle to the wrong widget.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ControlLookupErrorTest,
    ::testing::Values(
        LookupCase{"MissingBrowser", [](Form& f) { f.listBrowser("procedures"); }, "procedures"},
        LookupCase{"MissingPane", [](Form& f) { f.textPane("typescript"); }, "typescript"},
        LookupCase{"MissingButton", [](Form& f) { f.button("exit"); }, "exit"},
        LookupCase{"TextEditAsBrowser", [](Form& f) { f.listBrowser("log"); }, "log"},
        LookupCase{"ListAsTextPane", [](Form& f) { f.textPane("names"); }, "names"},
        LookupCase{"ListAsButton", [](Form& f) { f.button("names"); }, "names"},
        LookupCase{"LabelAsButton", [](Form& f) { f.button("caption"); }, "caption"},
        LookupCase{"ButtonAsBrowser", [](Form& f) { f.listBrowser("go"); }, "go"}),
    [](const auto& info) { return std::string(info.param.title); });

// A control a layout may leave out: none of that name is no error, but one of another kind is.
TEST(LoadFormTest, AnOptionalControlIsNullWhenAbsentAndAnErrorWhenOfAnotherKind) {
    std::unique_ptr<Form> form = testing::loadControlsForm();
    EXPECT_EQ(form->optionalButton("back"), nullptr);
    EXPECT_EQ(form->optionalLabel("position"), nullptr);
    Button* go = form->optionalButton("go");
    ASSERT_NE(go, nullptr);
    // Optional and required lookups share one handle per control, so it makes no difference which
    // is called first.
    EXPECT_EQ(go, &form->button("go"));
    ASSERT_NE(form->optionalLabel("caption"), nullptr);
    EXPECT_EQ(form->optionalLabel("caption")->widget()->objectName(), "caption");
    // "caption" exists but is a label. Null would suggest that the layout left the button out, so
    // a control of the wrong kind throws.
    EXPECT_THROW(form->optionalButton("caption"), LayoutError);
    try {
        form->optionalLabel("go");
        FAIL() << "a button was taken for a label";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr("control \"go\" is a QPushButton, not a label"));
    }
}

TEST(LoadFormTest, AnOptionalControlOfASharedNameIsAnError) {
    const MapBundle bundle(
        MapBundle::Texts{{"Twins.ui", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"root\">"
                                      "<widget class=\"QLabel\" name=\"twin\"/>"
                                      "<widget class=\"QLabel\" name=\"twin\"/></widget></ui>"}});
    std::unique_ptr<Form> form = loadForm("Twins.ui", ResourcePath().addBundle(bundle));
    // Two labels of one name are neither absent nor a usable match, so the optional lookup gives
    // neither null nor the first of them.
    EXPECT_THROW(form->optionalLabel("twin"), LayoutError);
}

// A name two controls share leaves it unclear which of them is meant, so neither is taken.
struct SharedNameCase {
    const char* title;
    const char* layout;
};

class SharedNameTest : public ::testing::TestWithParam<SharedNameCase> {};

TEST_P(SharedNameTest, IsALayoutErrorSayingHowManyControlsHaveTheName) {
    const MapBundle bundle(MapBundle::Texts{{"Twins.ui", GetParam().layout}});
    // Loading succeeds in spite of the shared name; the error comes only when that name is looked
    // up.
    std::unique_ptr<Form> form = loadForm("Twins.ui", ResourcePath().addBundle(bundle));
    // Both kinds are asked for, although just one twin is a button and one a list: the kind must
    // not be used to choose between them. Each lambda is wrapped in std::function because lambdas
    // have distinct types and the list needs a common one.
    for (const std::function<void()>& lookUp :
         {std::function<void()>([&] { form->button("twin"); }),
          std::function<void()>([&] { form->listBrowser("twin"); })}) {
        try {
            lookUp();
            FAIL() << "a control was taken";
        } catch (const LayoutError& error) {
            EXPECT_THAT(error.what(), HasSubstr("\"Twins.ui\""));
            EXPECT_THAT(error.what(), HasSubstr("2 controls are named \"twin\""));
        }
    }
}

// In RootAndChild the form's own root is one of the two. Qt's child search covers descendants
// only, so the root has to be counted separately to reach 2. Nested puts the twins at different
// depths, so comparing direct children alone would miss one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SharedNameTest,
    ::testing::Values(
        SharedNameCase{"Siblings", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"root\">"
                                   "<widget class=\"QPushButton\" name=\"twin\"/>"
                                   "<widget class=\"QListWidget\" name=\"twin\"/></widget></ui>"},
        SharedNameCase{"RootAndChild",
                       "<ui version=\"4.0\"><widget class=\"QListWidget\" name=\"twin\">"
                       "<widget class=\"QPushButton\" name=\"twin\"/></widget></ui>"},
        SharedNameCase{"Nested", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"root\">"
                                 "<widget class=\"QPushButton\" name=\"twin\"/>"
                                 "<widget class=\"QWidget\" name=\"box\">"
                                 "<widget class=\"QListWidget\" name=\"twin\"/></widget>"
                                 "</widget></ui>"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace toolkit

namespace toolkit {
namespace {

// Collects the messages Qt logs while it exists.
class MessageRecorder {
public:
    MessageRecorder() {
        // The list is static and outlives each recorder, so it is emptied before the handler goes
        // in; otherwise messages from an earlier test would be counted. For the same reason, use
        // one recorder at a time.
        messages_.clear();
        previous_ = qInstallMessageHandler(&MessageRecorder::record);
    }
    // Putting the former handler back keeps later tests from logging into this list.
    ~MessageRecorder() { qInstallMessageHandler(previous_); }
    static const std::vector<std::string>& messages() { return messages_; }

private:
    // Qt takes a plain function pointer as its handler, so this must be static and can reach only
    // static data.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        messages_.push_back(message.toStdString());
    }
    static inline std::vector<std::string> messages_;
    QtMessageHandler previous_ = nullptr;
};

TEST(LoadFormTest, RejectedLayoutIsReportedOnlyThroughTheError) {
    const MapBundle bundle(MapBundle::Texts{{"Broken.plf", "<ui version=\"4.0\"><widget"}});
    // The recorder must exist before the form is loaded, or messages logged during parsing would
    // be missed.
    MessageRecorder recorder;
    EXPECT_THROW(loadForm("Broken.plf", ResourcePath().addBundle(bundle)), LayoutError);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(MessageRecorder::messages().empty()) << MessageRecorder::messages().front();
}

TEST(LoadFormTest, LayoutWithAnUnknownWidgetClassStillLoadsAndSaysSo) {
    const MapBundle bundle(MapBundle::Texts{
        {"Odd.plf", "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"root\">"
                    "<widget class=\"NoSuchWidgetClass\" name=\"odd\"/></widget></ui>"}});
    MessageRecorder recorder;
    // Unlike broken XML, an unknown class does not throw: the form is still returned, and the log
    // is where the problem shows.
    std::unique_ptr<Form> form = loadForm("Odd.plf", ResourcePath().addBundle(bundle));
    ASSERT_NE(form, nullptr);
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(MessageRecorder::messages().empty());
}

} // namespace
} // namespace toolkit
