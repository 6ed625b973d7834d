// The exported page's contents: the pane model's output for every step, nothing else of the
// files, a policy that admits only the page's own style and script.
#include "export/WalkThroughPage.h"

#include "sourcepane/annotations/PaneModel.h"
#include "sourcepane/annotations/StepPosition.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/LineDecoding.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pageexport::ExportedFile;
using sourcepane::AnnotatedSource;

const std::vector<std::string> exampleNames = {"quicksort.c", "quicksort.pas", "quicksort.py",
                                               "quicksort.txt"};

std::string readExample(const std::string& name) {
    std::ifstream in(std::filesystem::path(PALIMBO_SOURCE_DIR) / "examples" / name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

AnnotatedSource parsed(const std::string& text) {
    return AnnotatedSource::parse(text, "page.c", {});
}

std::vector<ExportedFile> examples() {
    std::vector<ExportedFile> files;
    for (const std::string& name : exampleNames) {
        files.push_back({name, parsed(readExample(name))});
    }
    return files;
}

std::string pageOf(std::vector<ExportedFile> files, std::string title = "") {
    pageexport::PageSettings settings;
    settings.title = std::move(title);
    settings.generator = "palimbo-export test";
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    return pageexport::walkThroughPage(std::move(files), settings);
}

// The text between the first `open` after `from` and the next `close`.
std::string between(const std::string& page, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
    const std::size_t start = page.find(open, from);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = page.find(close, start + open.size());
    return page.substr(start + open.size(), end - start - open.size());
}

// The page's data block opens with this tag.
const std::string dataOpening = "<script type=\"application/json\" id=\"walkthrough-data\">";

QJsonObject dataOf(const std::string& page) {
    const std::string json = between(page, dataOpening, "</script>");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

std::vector<int> numbersOf(const QJsonArray& array) {
    std::vector<int> numbers;
    for (const auto& value : array) {
        numbers.push_back(value.toInt());
    }
    return numbers;
}

TEST(WalkThroughPageTest, EveryStepOfEveryPaneIsWhatThePaneModelShows) {
    const QJsonObject data = dataOf(pageOf(examples()));
    std::vector<sourcepane::PaneModel> models;
    for (const std::string& name : exampleNames) {
        models.emplace_back(parsed(readExample(name)), name);
    }
    const QJsonArray procedures = data["procedures"].toArray();
    std::vector<std::string> names;
    for (const auto& procedure : procedures) {
        names.push_back(procedure.toObject()["name"].toString().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"InsertionSort", "Main", "Partition", "Quicksort",
                                               "Swap"}));
    for (const auto& procedureValue : procedures) {
        const QJsonObject procedure = procedureValue.toObject();
        const std::string name = procedure["name"].toString().toStdString();
        const QJsonArray steps = procedure["steps"].toArray();
        for (std::size_t file = 0; file < models.size(); ++file) {
            SCOPED_TRACE(name + " in " + exampleNames[file]);
            sourcepane::PaneModel& model = models[file];
            const QJsonObject pane = procedure["panes"].toArray()[int(file)].toObject();
            model.clear();
            model.enter(name, sourcepane::ScrollMode::Centre);
            EXPECT_EQ(pane["note"].toString().toStdString(), model.noteText());
            const QJsonArray lines = pane["lines"].toArray();
            ASSERT_EQ(std::size_t(lines.size()), model.shownLines().size());
            for (std::size_t line = 0; line < model.shownLines().size(); ++line) {
                const QJsonArray shown = lines[int(line)].toArray();
                EXPECT_EQ(shown[0].toInt(), int(model.shownLines()[line].lineNumber));
                EXPECT_EQ(shown[1].toString(),
                          sourcepane::decodeShownLine(model.shownLines()[line].text));
            }
            for (int step = 0; step < steps.size(); ++step) {
                const auto region = sourcepane::RegionNumber(steps[step]["region"].toInt());
                model.at(region, sourcepane::ScrollMode::Centre);
                const std::vector<int> lit =
                    numbersOf(pane["highlights"].toArray()[step].toArray());
                const std::vector<std::size_t> highlighted = model.highlightedLines();
                EXPECT_EQ(lit, std::vector<int>(highlighted.begin(), highlighted.end()))
                    << "step " << step + 1;
                const std::string heading =
                    pane["headings"].toArray()[step].toString().toStdString();
                model.setStepPosition(
                    sourcepane::StepPosition{std::size_t(step) + 1, std::size_t(steps.size())});
                EXPECT_EQ(model.shownFileName() + " \u2014 " + heading, model.headerText());
            }
        }
    }
}

TEST(WalkThroughPageTest, HeadingsSayWhereOneStandsInEachPane) {
    const QJsonObject data =
        dataOf(pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1\nint b; // @3\n/* @endproc */\n"
                                      "/* @proc Empty */\nint c;\n")},
                       {"b.py", parsed("# @proc P\nx = 1  # @2\n")}}));
    const QJsonArray procedures = data["procedures"].toArray();
    ASSERT_EQ(procedures.size(), 2);
    const QJsonObject empty = procedures[0].toObject();
    EXPECT_EQ(empty["name"].toString(), "Empty");
    EXPECT_TRUE(empty["steps"].toArray().isEmpty());
    EXPECT_EQ(empty["panes"][0]["entered"].toString(), "Empty");
    EXPECT_EQ(empty["panes"][1]["note"].toString(), "No procedure Empty in this file");
    EXPECT_EQ(empty["panes"][1]["entered"].toString(), "no procedure Empty in this file");

    const QJsonObject p = procedures[1].toObject();
    const QJsonArray inA = p["panes"][0]["headings"].toArray();
    const QJsonArray inB = p["panes"][1]["headings"].toArray();
    EXPECT_EQ(inA[0].toString(), "P \u2014 step 1 of 3 \u2014 region 1, line 2");
    EXPECT_EQ(inA[1].toString(), "P \u2014 step 2 of 3 \u2014 no region 2 in this file");
    EXPECT_EQ(inB[1].toString(), "P \u2014 step 2 of 3 \u2014 region 2, line 2");
    EXPECT_EQ(inA[2].toString(),
              "P \u2014 step 3 of 3 \u2014 last; Step starts over \u2014 region 3, line 3");
    EXPECT_EQ(p["steps"][2]["position"].toString(), "step 3 of 3 \u2014 last; Step starts over");
}

// Each step carries the caption the program shows with it: the first file in command-line order
// that captions the region gives it; a step without one has an empty caption.
TEST(WalkThroughPageTest, EachStepCarriesTheProgramsCaption) {
    const QJsonObject data = dataOf(pageOf(
        {{"a.c", parsed("/* @proc P */\nint a; // @1 @caption 1 from a\nint b; // @3\n")},
         {"b.py",
          parsed("# @proc P\n# @caption 1 from b\n# @caption 2 from b <i>\nx = 1  # @2\n")}}));
    const QJsonArray steps = data["procedures"][0]["steps"].toArray();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0]["caption"].toString(), "from a");
    EXPECT_EQ(steps[1]["caption"].toString(), "from b <i>");
    EXPECT_EQ(steps[2]["caption"].toString(), "");
}

TEST(WalkThroughPageTest, HoldsOnlyTheLinesAPaneWouldShow) {
    const std::string page = pageOf(
        {{"a.c", parsed("int outsideBefore;\n/* @proc P */\nint inside; // @1\n/* @endproc */\n"
                        "int outsideAfter;\n")}});
    EXPECT_NE(page.find("int inside;"), std::string::npos);
    for (const char* absent : {"outsideBefore", "outsideAfter", "@proc", "@1", "@endproc"}) {
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
}

// The presenter's notes are for the presenter: the page holds none of them, by default.
TEST(WalkThroughPageTest, HoldsNoNote) {
    const std::string page =
        pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1 @note 1 secret one\n"
                               "// @note 2 secret two\nint b; // @2\n")}});
    EXPECT_NE(page.find("int a;"), std::string::npos);
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

TEST(WalkThroughPageTest, ThePolicyAdmitsExactlyThePagesOwnStyleAndScript) {
    const std::string page = pageOf(examples());
    const std::string policy =
        between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    const std::string style = between(page, "<style>", "</style>");
    const std::size_t data = page.find("id=\"walkthrough-data\"");
    const std::string script = between(page, "<script>", "</script>", data);
    ASSERT_FALSE(script.empty());
    const auto hash = [](const std::string& text) {
        return "'sha256-" +
               QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
                   .toBase64()
                   .toStdString() +
               "'";
    };
    EXPECT_EQ(policy, "default-src 'none'; script-src " + hash(script) + "; style-src " +
                          hash(style) + "; base-uri 'none'; form-action 'none'");
    // The policy comes before anything it governs.
    EXPECT_LT(page.find("Content-Security-Policy"), page.find("<style>"));
}

TEST(WalkThroughPageTest, TheTitleIsTextWhateverItHolds) {
    const std::string page = pageOf({{"a<b>.c", parsed("/* @proc P */ // @1\n")}});
    EXPECT_EQ(between(page, "<title>", "</title>"), "Walk-through of a&lt;b&gt;.c");
    const std::string given = pageOf({{"a.c", parsed("")}}, "<i>\"x\" & 'y'\x1b\xe2\x80\xae");
    EXPECT_EQ(between(given, "<title>", "</title>"),
              "&lt;i&gt;&quot;x&quot; &amp; &#39;y&#39;\\x1b\\u{202E}");
    EXPECT_EQ(between(given, "<h1 id=\"title\">", "</h1>"), between(given, "<title>", "</title>"));
}

TEST(WalkThroughPageTest, TheExamplesPageIsSmall) {
    EXPECT_LT(pageOf(examples()).size(), std::size_t{200} * 1024);
}

// Files pieced together from hostile fragments, the same on every run: whatever they hold, the
// data block parses as JSON and holds nothing that could end its script or start markup.
TEST(WalkThroughPageTest, NoFileCanBreakOutOfTheDataBlock) {
    const std::vector<std::string> fragments = {"@proc ",
                                                "@endproc",
                                                "@1",
                                                "@2,3",
                                                " ",
                                                "\t",
                                                "\n",
                                                "\r\n",
                                                "x",
                                                "/*",
                                                "*/",
                                                "//",
                                                "#",
                                                "</script>",
                                                "<!--",
                                                "-->",
                                                "<img src=x onerror=alert(1)>",
                                                "\"",
                                                "'",
                                                "&amp;",
                                                "\xe2\x80\xa8",
                                                "\xe2\x80\xa9",
                                                "\xe2\x80\xae",
                                                "\xff",
                                                "\xc3",
                                                std::string(1, '\0'),
                                                "\x1b[2J",
                                                "%2F",
                                                "/",
                                                "\\u003c"};
    std::uint32_t seed = 17;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U; // a fixed linear congruential sequence
        return seed >> 8;
    };
    for (int round = 0; round < 150; ++round) {
        std::string text;
        const std::uint32_t pieces = 20 + next() % 200;
        for (std::uint32_t piece = 0; piece < pieces; ++piece) {
            text += fragments[next() % fragments.size()];
        }
        const std::string name = "f" + fragments[next() % fragments.size()] + ".c";
        const std::string page = pageOf({{name, parsed(text)}, {"b.txt", parsed(text)}});
        const std::string data = between(page, dataOpening, "</script>");
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data.find_first_of("<>"), std::string::npos);
        EXPECT_EQ(data.find("\xe2\x80\xa8"), std::string::npos);
        EXPECT_EQ(data.find("\xe2\x80\xa9"), std::string::npos);
        EXPECT_EQ(data.find("\xe2\x80\xae"), std::string::npos);
        QJsonParseError error{};
        QJsonDocument::fromJson(QByteArray::fromStdString(data), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Nothing but the page's own two scripts and one style.
        std::size_t scripts = 0;
        for (std::size_t at = page.find("<script"); at != std::string::npos;
             at = page.find("<script", at + 1)) {
            ++scripts;
        }
        EXPECT_EQ(scripts, 2U);
    }
}

} // namespace
