// Tests of the check a layout passes before the loader sees it: its size and shape, and the
// files it names, which must be regular files inside its directory.
#include "TemporaryFolder.h"

#include "toolkit/LayoutCheck.h"
#include "toolkit/ResourcePath.h"

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace toolkit {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The stream is binary so the bytes land exactly as given, which a case holding a zero byte needs.
// ASSERT_TRUE returns from this helper alone: after a failed write the test is marked as failed,
// yet its caller still runs on.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

// The format is named outright, so it does not hang on the file's extension. A failed save is
// handled as in writeFile: it marks the test as failed and ends only this helper.
void writeImage(const fs::path& file) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
}

// Escapes text that will stand between two tags, so quotes can stay as they are. It makes one pass
// over the input and never rereads what it added, so an ampersand is escaped once. That carries
// references through the XML reader intact: s&#114;c is written as s&amp;#114;c, and the
// property's value is again s&#114;c for the rich-text check to deal with.
std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char character : text) {
        switch (character) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

// A layout of one widget holding `body`.
std::string layoutWith(const std::string& body) {
    // The body goes in unescaped, since callers pass finished elements; any free text in it must
    // have been through xmlEscaped already.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
           "<widget class=\"QWidget\" name=\"root\">\n" +
           body + "\n</widget>\n</ui>\n";
}

// The path is not escaped, so it must hold no ampersand or angle bracket. That lets a case pass a
// relative name, an absolute path or a resource path as it would stand in a layout.
std::string labelShowing(const std::string& path) {
    return "<widget class=\"QLabel\" name=\"picture\"><property name=\"pixmap\"><pixmap>" + path +
           "</pixmap></property></widget>";
}

// Takes the label's words as the widget would receive them and escapes them for the layout. Rich
// text, Markdown and plain text all go through here, because a string property looks the same for
// each.
std::string labelSaying(const std::string& richText) {
    return "<widget class=\"QLabel\" name=\"words\"><property name=\"text\"><string>" +
           xmlEscaped(richText) + "</string></property></widget>";
}

// Like labelSaying, but for the styleSheet property. Quotes in the sheet survive unescaped, which
// the cases with a quoted url( ) rely on.
std::string labelStyled(const std::string& styleSheet) {
    return "<widget class=\"QLabel\" name=\"styled\"><property name=\"styleSheet\"><string>" +
           xmlEscaped(styleSheet) + "</string></property></widget>";
}

// The icon's body is markup and is not escaped: it may be state elements such as normaloff, or a
// bare path for the older form. The attributes follow the tag name directly, so they must begin
// with a blank, as in " theme=\"go-next\"".
std::string buttonWithIcon(const std::string& iconBody, const std::string& attributes = "") {
    return "<widget class=\"QPushButton\" name=\"button\"><property name=\"icon\"><iconset" +
           attributes + ">" + iconBody + "</iconset></property></widget>";
}

// A layout whose elements are nested `depth` deep: <ui>, the root widget, then widgets.
std::string nestedElements(int depth) {
    // The layout's own two elements are levels 1 and 2, so the loops start at 3 and add depth - 2
    // widgets: 62 for a depth of 64, 63 for 65. A depth of 2 or less adds none.
    std::string body;
    for (int level = 3; level <= depth; ++level) {
        body += "<widget class=\"QWidget\">";
    }
    // Has to run over the same range as the loop above, or the layout would be refused as broken
    // XML and not for its depth.
    for (int level = 3; level <= depth; ++level) {
        body += "</widget>";
    }
    return layoutWith(body);
}

// A layout of `count` widgets: the root and labels in a row.
std::string widgets(int count) {
    // The root is the first widget, so the loop adds count - 1 labels: 499 for 500, 500 for 501.
    // They stand side by side, which keeps the nesting at five elements (ui, root, layout, item,
    // label), so the depth limit plays no part in these cases.
    std::string body = "<layout class=\"QHBoxLayout\">";
    for (int index = 1; index < count; ++index) {
        body += "<item><widget class=\"QLabel\"/></item>";
    }
    return layoutWith(body + "</layout>");
}

// The reference goes unescaped into a double-quoted attribute, so it must hold no double quote.
// The text begins with "<svg ", five characters, and one case below inserts a further attribute at
// that offset.
std::string svgReferringTo(const std::string& reference) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"8\" height=\"8\"><image width=\"8\" height=\"8\" xlink:href=\"" +
           reference + "\"/></svg>";
}

// Used to put an SVG inside a data: address. Encoded, its quotes and angle brackets cannot end the
// src attribute that carries it.
std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Where the layout under test was found: in a directory, or built into the program.
enum class Place { Directory, BuiltIn };

// A scratch folder: the layout's directory is layout/ in it, with icon.png inside; outside.png
// stands beside that directory.
class LayoutCheckTest : public ::testing::Test {
public:
    // These are public because the cases' functions are lambdas outside the class, which reach the
    // folders through a reference to the running test.
    const fs::path& scratch() const { return scratch_.path(); }
    fs::path layoutDirectory() const { return scratch() / "layout"; }
    fs::path outside() const { return scratch() / "outside.png"; }
    // Gives the path with links and dot segments resolved, the form expected in the checked
    // layout. fs::canonical throws if the file does not exist, so a case may ask for it only once
    // its files have been made.
    std::string canonical(const std::string& name) const {
        return fs::canonical(layoutDirectory() / name).string();
    }

protected:
    // Runs before each test's body. The directory comes first, since icon.png is saved into it.
    // outside.png really exists, so a refusal that names it is about where it lies and not about a
    // missing file.
    void SetUp() override {
        fs::create_directory(layoutDirectory());
        writeImage(layoutDirectory() / "icon.png");
        writeImage(outside());
    }

private:
    // GoogleTest builds a new fixture object for each test, so this folder object is built anew as
    // well, and what one case adds is not carried over in it.
    testsupport::TemporaryFolder scratch_{"layout-check"};
};

// --- Layouts refused -----------------------------------------------------------------------------

struct RefusalCase {
    // Also the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* title;
    // Makes what the layout names (in the test's folders) and returns the layout's text.
    std::function<std::string(LayoutCheckTest& test)> make;
    // A piece of the expected message, not the whole, so the wording around it can change without
    // breaking the case.
    const char* messageHas;
    // Last and with a default, so that cases about a layout in a directory can leave it out.
    Place place = Place::Directory;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it, a failing test would print the parameter as raw bytes.
void PrintTo(const RefusalCase& input, std::ostream* output) {
    *output << input.title;
}

// Adds the parameter through WithParamInterface, because LayoutCheckTest already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class LayoutRefusalTest : public LayoutCheckTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// Each case must end in a LayoutError. The try block is used in place of EXPECT_THROW because the
// message is examined too. An exception of another type is not caught here and fails the test.
TEST_P(LayoutRefusalTest, SaysWhatIsWrongInOnePhrase) {
    const RefusalCase& input = GetParam();
    // Must come before the check: this call also creates the links, pipes and images that the
    // layout names.
    const std::string text = input.make(*this);
    // A built-in layout has no directory, which checkLayout is told by an empty path.
    const fs::path directory = input.place == Place::Directory ? layoutDirectory() : fs::path();
    try {
        checkLayout(text, directory);
        // Reached only if nothing was thrown. It records a failure and goes on, and the handler
        // below is then skipped.
        ADD_FAILURE() << "the layout was let through";
    } catch (const LayoutError& error) {
        EXPECT_THAT(error.what(), HasSubstr(input.messageHas));
        // One line of a readable length, whatever the layout holds.
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
        // The limit matters where a layout supplies a very long name: with the pixmap name of
        // 100,004 characters, a message quoting it in full would fail here.
        EXPECT_LT(std::string(error.what()).size(), 400u) << error.what();
    }
}

using Test = LayoutCheckTest;

// Lets a case be written without a value for each field. The two C strings are kept as pointers,
// so they must outlive the tests; string literals do.
RefusalCase refusal(const char* title, std::function<std::string(Test&)> make,
                    const char* messageHas, Place place = Place::Directory) {
    return RefusalCase{title, std::move(make), messageHas, place};
}

// The layout's text alone, whatever the folders hold.
std::function<std::string(Test&)> text(std::string layout) {
    // The closure owns the layout's text and returns a copy of it on each call. The test argument
    // is ignored, but it keeps the signature that make needs.
    return [layout = std::move(layout)](Test&) { return layout; };
}

// The values are built while tests are being registered, before any fixture exists. So a case that
// needs the scratch folder takes a function of the test, while one with fixed text uses text().
// The limits are tried one step over: 65 deep and 501 widgets here, against 64 and 500 in the
// suite of layouts let through. The oversized layout holds a comment of largestLayoutBytes
// characters, and the markup around it takes the total past the limit.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutRefusalTest,
    ::testing::Values(
        // Size and shape.
        refusal("LargerThanOneMebibyte",
                text(layoutWith("<!--" + std::string(largestLayoutBytes, 'x') + "-->")),
                "larger than 1 MiB"),
        refusal("NestedSixtyFiveDeep", text(nestedElements(65)), "nested more than 64 deep"),
        refusal("TenThousandNestedLayouts", text(nestedElements(10000)),
                "nested more than 64 deep"),
        refusal("FiveHundredAndOneWidgets", text(widgets(501)), "more than 500 widgets"),
        refusal("DocumentType", text("<!DOCTYPE ui>\n" + layoutWith("")), "document type"),
        refusal("Namespaces",
                text("<ui xmlns=\"urn:x\" version=\"4.0\"><widget class=\"QWidget\"/></ui>"),
                "namespaces"),
        refusal("NotXml", text("<ui version=\"4.0\"><widget class=\"QWidget\">"),
                "Premature end of document"),
        // Pixmaps and icons.
        refusal(
            "PixmapOutsideTheDirectory",
            [](Test& test) { return layoutWith(labelShowing(test.outside().string())); },
            "outside its directory"),
        refusal("PixmapUpAndOut", text(layoutWith(labelShowing("../outside.png"))),
                "outside its directory"),
        refusal(
            "PixmapThroughALinkOut",
            [](Test& test) {
                // The link's target is the first argument, the link itself the second. The name
                // link.png lies inside the directory and only its target does not, so the case is
                // refused only if the link is followed.
                fs::create_symlink(test.outside(), test.layoutDirectory() / "link.png");
                return layoutWith(labelShowing("link.png"));
            },
            "outside its directory"),
        refusal("PixmapIsADevice", text(layoutWith(labelShowing("/dev/zero"))),
                "outside its directory"),
        refusal(
            "PixmapIsANamedPipe",
            [](Test& test) {
                // EXPECT and not ASSERT, because this lambda returns a string and ASSERT needs a
                // void function. Opening a pipe for reading normally blocks until there is a
                // writer, so a check that opened the file before looking at its kind would hang
                // here.
                EXPECT_EQ(::mkfifo((test.layoutDirectory() / "pipe.png").c_str(), 0600), 0);
                return layoutWith(labelShowing("pipe.png"));
            },
            "not a regular file"),
        refusal(
            "PixmapIsADirectory",
            [](Test& test) {
                // It exists and lies inside the directory, so its kind is the one thing left to
                // refuse.
                fs::create_directory(test.layoutDirectory() / "folder.png");
                return layoutWith(labelShowing("folder.png"));
            },
            "not a regular file"),
        refusal("PixmapMissing", text(layoutWith(labelShowing("missing.png"))), "does not exist"),
        refusal("PixmapWithAHundredThousandCharacterName",
                text(layoutWith(labelShowing(std::string(100000, 'x') + ".png"))),
                "does not exist"),
        refusal(
            "HighResolutionVariantIsANamedPipe",
            [](Test& test) {
                // The layout names only icon.png, an ordinary image made by SetUp. Qt may pick the
                // @2x file beside it on a high-density screen, so that neighbour has to pass as
                // well.
                EXPECT_EQ(::mkfifo((test.layoutDirectory() / "icon@2x.png").c_str(), 0600), 0);
                return layoutWith(labelShowing("icon.png"));
            },
            "high-resolution variant"),
        refusal(
            "IconStateOutside",
            [](Test& test) {
                // The absolute path stands in a state element inside the iconset; the next case
                // puts a path straight into the iconset's own text.
                return layoutWith(
                    buttonWithIcon("<normaloff>" + test.outside().string() + "</normaloff>"));
            },
            "outside its directory"),
        refusal("LegacyIconOutside", text(layoutWith(buttonWithIcon("../outside.png"))),
                "outside its directory"),
        refusal("IconThemeEntryReachingOut",
                text(layoutWith(buttonWithIcon("", " theme=\"../../../tmp/x\""))),
                "icon-theme entry"),
        refusal("UpperCaseElementName",
                text(layoutWith("<widget class=\"QLabel\"><property name=\"pixmap\">"
                                "<PIXMAP>../outside.png</PIXMAP></property></widget>")),
                "outside its directory"),
        // Style sheets.
        refusal("StyleSheetImageOutside",
                text(layoutWith(labelStyled("image: url(../outside.png);"))),
                "outside its directory"),
        refusal(
            "StyleSheetQuotedImageOutside",
            [](Test& test) {
                // Upper case, blanks inside the parentheses and quotes are all legal in a style
                // sheet, so the address must be found in spite of all three.
                return layoutWith(
                    labelStyled("image: URL( \"" + test.outside().string() + "\" );"));
            },
            "outside its directory"),
        refusal("StyleSheetSettingProperties",
                text(layoutWith(labelStyled("qproperty-text: \"x\";"))), "qproperty"),
        refusal("StyleSheetEscape", text(layoutWith(labelStyled("image: \\75rl(../outside.png);"))),
                "backslash"),
        refusal("StyleSheetImport", text(layoutWith(labelStyled("@import url(icon.png);"))),
                "@import"),
        // Rich text.
        refusal(
            "RichTextImageOutside",
            [](Test& test) {
                return layoutWith(labelSaying("<img src=\"" + test.outside().string() + "\">"));
            },
            "outside its directory"),
        refusal("RichTextImageUnquotedUpAndOut",
                text(layoutWith(labelSaying("<img src=../outside.png>"))), "outside its directory"),
        refusal("RichTextQuotedTagName",
                text(layoutWith(labelSaying("< \"img\" src='../outside.png'>"))),
                "outside its directory"),
        refusal("RichTextQuotedAttributeName",
                text(layoutWith(labelSaying("<img \"src\"='../outside.png'>"))),
                "outside its directory"),
        refusal("RichTextAttributeNameSpeltWithReferences",
                text(layoutWith(labelSaying("<img s&#114;c=\"../outside.png\">"))),
                "outside its directory"),
        refusal("RichTextUrlSpeltWithReferences",
                text(layoutWith(labelSaying("<p style=\"background: u&#114;l(../outside.png)\">"))),
                "spells url("),
        refusal("RichTextStyleWithABackslashReference",
                text(layoutWith(
                    labelSaying("<p style=\"background: &#92;75rl(../outside.png)\">x</p>"))),
                "backslash"),
        refusal("RichTextBackground",
                text(layoutWith(labelSaying("<table background=\"../outside.png\"><tr><td>x"))),
                "outside its directory"),
        refusal("RichTextStyleImage",
                text(layoutWith(
                    labelSaying("<p style=\"background-image: url(../outside.png)\">x</p>"))),
                "outside its directory"),
        refusal("RichTextCharacterReferences",
                text(layoutWith(labelSaying("<img src=\"&#46;&#46;/outside.png\">"))),
                "outside its directory"),
        refusal(
            "RichTextFileUrl",
            [](Test& test) {
                return layoutWith(
                    labelSaying("<img src=\"file://" + test.outside().string() + "\">"));
            },
            "outside its directory"),
        refusal("RichTextOtherScheme",
                text(layoutWith(labelSaying("<img src=\"ftp://example.org/x.png\">"))),
                "neither a file"),
        refusal("RichTextLinkToAFile", text(layoutWith(labelSaying("<a href=\"icon.png\">x</a>"))),
                "images only"),
        refusal("RichTextStyleSheetLinked",
                text(layoutWith(labelSaying("<link rel=\"stylesheet\" href=\"icon.png\">x"))),
                "images only"),
        refusal("MarkdownImageOutside", text(layoutWith(labelSaying("![x](../outside.png)"))),
                "outside its directory"),
        refusal("MarkdownDefinitionOfAFile", text(layoutWith(labelSaying("[x]: icon.png"))),
                "images only"),
        refusal("TextBrowserDocument",
                text(layoutWith("<widget class=\"QTextBrowser\"><property name=\"source\"><url>"
                                "<string>icon.png</string></url></property></widget>")),
                "document to open"),
        refusal("TextBrowserSourceAsAString",
                text(layoutWith("<widget class=\"QTextBrowser\"><property name=\"source\">"
                                "<string>icon.png</string></property></widget>")),
                "document to open"),
        // Images that name files of their own.
        refusal(
            "SvgReferringOutside",
            [](Test& test) {
                // The picture itself is a regular file in the right place, so it is what the
                // picture refers to that must cause the refusal.
                writeFile(test.layoutDirectory() / "picture.svg",
                          svgReferringTo(test.outside().string()));
                return layoutWith(labelShowing("picture.svg"));
            },
            "refers to"),
        refusal(
            "SvgDisguisedAsPng",
            [](Test& test) {
                // The name says PNG but the content is SVG, and an XML declaration comes before
                // the svg tag. The case holds only if the file is judged by its content, and not
                // merely by its first tag.
                writeFile(test.layoutDirectory() / "picture.png",
                          "<?xml version=\"1.0\"?>" + svgReferringTo("../outside.png"));
                return layoutWith(labelShowing("picture.png"));
            },
            "refers to"),
        refusal(
            "SvgLoadingAStyleSheet",
            [](Test& test) {
                // The image reference points into the document itself, so the style sheet
                // instruction in front is what is left to refuse.
                writeFile(test.layoutDirectory() / "styled.svg",
                          "<?xml-stylesheet href=\"x.css\"?>" + svgReferringTo("#self"));
                return layoutWith(labelShowing("styled.svg"));
            },
            "refers to"),
        refusal(
            "CompressedImage",
            [](Test& test) {
                // The length is given because the fourth byte is zero: built from the pointer
                // alone, the string would stop after three bytes. The eight are four escapes and
                // the four letters of "rest"; the r is no hexadecimal digit, so it ends the escape
                // before it.
                writeFile(test.layoutDirectory() / "packed.png",
                          std::string("\x1f\x8b\x08\x00rest", 8));
                return layoutWith(labelShowing("packed.png"));
            },
            "compressed"),
        refusal("InlineSvgReferringOutside",
                text(layoutWith(labelSaying("<img src=\"data:image/svg+xml;base64," +
                                            base64(svgReferringTo("/etc/hostname")) + "\">"))),
                "refers to"),
        refusal("BuiltInLayoutNamingAFile", text(layoutWith(labelShowing("icon.png"))),
                "not a Qt resource", Place::BuiltIn)),
    [](const auto& info) { return std::string(info.param.title); });

// --- Layouts let through -------------------------------------------------------------------------

struct AcceptanceCase {
    const char* title;
    // Like make in RefusalCase, it may create files before it returns the layout's text.
    std::function<std::string(LayoutCheckTest& test)> make;
    // What the text handed to the loader must hold.
    std::function<std::string(const LayoutCheckTest& test)> expected;
};

void PrintTo(const AcceptanceCase& input, std::ostream* output) {
    *output << input.title;
}

// A fixture of its own, since a parameterized suite has a single parameter type and these cases
// carry an expected text in place of a message.
class LayoutAcceptanceTest : public LayoutCheckTest,
                             public ::testing::WithParamInterface<AcceptanceCase> {};

// Passing is not enough: the returned text must name the resolved file, so that what is loaded is
// what was checked. Cases without a file of their own show text that has to come through.
TEST_P(LayoutAcceptanceTest, PointsItsFilesAtTheFilesChecked) {
    const AcceptanceCase& input = GetParam();
    const std::string text = input.make(*this);
    // Declared outside the assertion, which wraps its statement in a block of its own; the result
    // is still needed afterwards.
    std::string checked;
    ASSERT_NO_THROW(checked = checkLayout(text, layoutDirectory()));
    // The expected text is worked out only now, after make has created the files, because
    // canonical() throws for a missing one.
    EXPECT_THAT(checked, HasSubstr(input.expected(*this)));
}

// The counterpart of text() for the expected side, for cases whose result does not depend on where
// the scratch folder lies.
std::function<std::string(const Test&)> holds(std::string piece) {
    return [piece = std::move(piece)](const Test&) { return piece; };
}

// Slashes are exempt from the encoding so the path keeps its parts. Blanks, quotes and parentheses
// are encoded: "my icon's (1).png" becomes "my%20icon%27s%20%281%29.png". The result therefore
// cannot end a quoted attribute, a url( ) or a Markdown link early.
std::string fileUrl(const std::string& path) {
    return "file://" + QUrl::toPercentEncoding(QString::fromStdString(path), "/").toStdString();
}

// The expected pieces are written as they stand in the returned XML, so markup inside a property
// appears escaped, double quotes included. Pixmaps, icons and style sheets get a plain path; rich
// text and Markdown get a file URL. Resource paths, theme names, web links and inline images keep
// their spelling.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutAcceptanceTest,
    ::testing::Values(
        AcceptanceCase{
            "PixmapBesideTheLayout", text(layoutWith(labelShowing("icon.png"))),
            [](const Test& test) { return "<pixmap>" + test.canonical("icon.png") + "</pixmap>"; }},
        AcceptanceCase{"PixmapInASubdirectory",
                       [](Test& test) {
                           fs::create_directory(test.layoutDirectory() / "images");
                           writeImage(test.layoutDirectory() / "images" / "step.png");
                           // The path steps up and back down but never leaves the layout's
                           // directory, so dot segments alone are no ground for refusal. It comes
                           // back as the canonical path of images/step.png.
                           return layoutWith(labelShowing("./images/../images/step.png"));
                       },
                       [](const Test& test) { return test.canonical("images/step.png"); }},
        AcceptanceCase{"IconState",
                       text(layoutWith(buttonWithIcon("<normaloff>icon.png</normaloff>"))),
                       [](const Test& test) {
                           return "<normaloff>" + test.canonical("icon.png") + "</normaloff>";
                       }},
        AcceptanceCase{"QtResource", text(layoutWith(labelShowing(":/images/step.png"))),
                       holds("<pixmap>:/images/step.png</pixmap>")},
        AcceptanceCase{"IconThemeEntry", text(layoutWith(buttonWithIcon("", " theme=\"go-next\""))),
                       holds("theme=\"go-next\"")},
        AcceptanceCase{"StyleSheetImage", text(layoutWith(labelStyled("image: url(icon.png);"))),
                       [](const Test& test) {
                           // The address went in without quotes and comes back with them, so a
                           // path holding blanks or parentheses would still be read as one
                           // address.
                           return "image: url(&quot;" + test.canonical("icon.png") + "&quot;);";
                       }},
        AcceptanceCase{"RichTextImageKeepsItsQuotes",
                       text(layoutWith(labelSaying("<img src='icon.png'> <b>Step</b>"))),
                       [](const Test& test) {
                           // The single quotes around the address are kept, and the piece runs on
                           // into the following tag to show that the text after the image is left
                           // in place.
                           return "src='" + fileUrl(test.canonical("icon.png")) + "'&gt; &lt;b&gt;";
                       }},
        AcceptanceCase{
            "RichTextFileWithBlanksAndQuotes",
            [](Test& test) {
                // A blank, an apostrophe and parentheses in one name. The src attribute uses
                // double quotes, so the apostrophe belongs to the name.
                writeImage(test.layoutDirectory() / "my icon's (1).png");
                return layoutWith(labelSaying("<img src=\"my icon's (1).png\">"));
            },
            [](const Test& test) { return fileUrl(test.canonical("my icon's (1).png")); }},
        AcceptanceCase{"RichTextStyleImage",
                       text(layoutWith(labelSaying("<p style=\"background: url('icon.png')\">x"))),
                       [](const Test& test) {
                           // The quotes inside url( ) are gone from the result; the encoded
                           // address holds no character that would need them.
                           return "background: url(" + fileUrl(test.canonical("icon.png")) + ")";
                       }},
        AcceptanceCase{"RichTextWebLink",
                       text(layoutWith(labelSaying("<a href=\"https://example.org/a?b=1\">x</a>"))),
                       holds("href=&quot;https://example.org/a?b=1&quot;")},
        AcceptanceCase{
            "RichTextInlinePng",
            text(layoutWith(labelSaying("<img src=\"data:image/png;base64,iVBORw0KGgo=\">"))),
            holds("data:image/png;base64,iVBORw0KGgo=")},
        AcceptanceCase{"MarkdownImage", text(layoutWith(labelSaying("Step ![next](icon.png)"))),
                       [](const Test& test) {
                           return "![next](" + fileUrl(test.canonical("icon.png")) + ")";
                       }},
        AcceptanceCase{"SvgReferringOnlyToItself",
                       [](Test& test) {
                           // Offset 5 is just after "<svg ", so fill becomes the first attribute,
                           // and its trailing blank parts it from the next. The picture then holds
                           // two kinds of reference to itself, an xlink:href and a url( ), and
                           // neither may be taken for a file.
                           writeFile(
                               test.layoutDirectory() / "self.svg",
                               svgReferringTo("#shape").insert(5, "fill=\"url(#gradient)\" "));
                           return layoutWith(labelShowing("self.svg"));
                       },
                       [](const Test& test) { return test.canonical("self.svg"); }},
        AcceptanceCase{"SixtyFourDeep", text(nestedElements(64)),
                       holds("<widget class=\"QWidget\">")},
        AcceptanceCase{"FiveHundredWidgets", text(widgets(500)), holds("QLabel")},
        AcceptanceCase{"PlainTextWithBracketsAndAngles",
                       text(layoutWith(labelSaying("a < b and c[1] > d"))),
                       holds("a &lt; b and c[1] &gt; d")}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace toolkit
