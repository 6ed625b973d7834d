// The exported page's contents: the pane model's output for every step, nothing else of the
// files, a policy that admits only the page's own style and script.
#include "export/WalkThroughPage.h"

#include "ExportedPageText.h"
#include "export/PageLines.h"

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
#include <string_view>
#include <utility>
#include <vector>

namespace {

using pageexport::ExportedFile;
using sourcepane::AnnotatedSource;

// The position in this list is also the pane's number on the page: the tests use one index for
// these names, for the models built from them and for a procedure's panes. The order is therefore
// part of the tests.
const std::vector<std::string> exampleNames = {"quicksort.c", "quicksort.pas", "quicksort.py",
                                               "quicksort.txt"};

// Opened as binary so that line ends reach the parser as they stand in the file. A file that
// cannot be opened gives an empty string here, not an error.
std::string readExample(const std::string& name) {
    std::ifstream in(std::filesystem::path(PALIMBO_SOURCE_DIR) / "examples" / name,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The parser is given the same name for each text, whatever the file is called on the page. Names
// such as a.c or b.py in the expected output can thus only come from the ExportedFile that holds
// the parsed source.
AnnotatedSource parsed(const std::string& text) {
    return AnnotatedSource::parse(text, "page.c", {});
}

// Parses anew at each call, because pageOf takes its files by value and hands them on by move; a
// test that needs both a page and something to compare it with calls this or parsed again.
std::vector<ExportedFile> examples() {
    std::vector<ExportedFile> files;
    for (const std::string& name : exampleNames) {
        files.push_back({name, parsed(readExample(name))});
    }
    return files;
}

// Exports with the settings most tests share. An empty title makes the page name itself after its
// file, and notes stay out unless a test asks for them.
std::string pageOf(std::vector<ExportedFile> files, std::string title = "",
                   pageexport::PageNotes notes = pageexport::PageNotes::LeftOut) {
    pageexport::PageSettings settings;
    settings.title = std::move(title);
    settings.notes = notes;
    settings.generator = "palimbo-export test";
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    return pageexport::walkThroughPage(std::move(files), settings);
}

// The text between the first `open` after `from` and the next `close`.
std::string between(const std::string& page, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
    // With the opening text at 10, 7 characters long, and the closing text at 30, the result is
    // the 13 characters from 17 on. A missing opening gives an empty string, which callers must
    // tell from an empty match; a missing closing gives all the rest of the page, since substr
    // stops at the end.
    const std::size_t start = page.find(open, from);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = page.find(close, start + open.size());
    return page.substr(start + open.size(), end - start - open.size());
}

// The page's data block opens with this tag.
const std::string dataOpening = "<script type=\"application/json\" id=\"walkthrough-data\">";

// The block is cut at the first closing script tag, so data that held one itself would arrive here
// shortened and fail to parse. A parse error is recorded with EXPECT, as ASSERT cannot be used in
// a function that returns a value; the caller then goes on with an empty object.
QJsonObject dataOf(const std::string& page) {
    const std::string json = between(page, dataOpening, "</script>");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Every index of ranges written as [begin, end, begin, end, ...], each end excluded.
std::vector<int> indicesOfRanges(const QJsonArray& ranges) {
    std::vector<int> indices;
    // Takes the numbers two at a time: [0, 2, 5, 6] gives 0, 1 and 5. A last number without a
    // partner is passed over, and a range whose end equals its begin adds nothing.
    for (int at = 0; at + 1 < ranges.size(); at += 2) {
        for (int index = ranges[at].toInt(); index < ranges[at + 1].toInt(); ++index) {
            indices.push_back(index);
        }
    }
    return indices;
}

// Uses the pane model as the reference: for each procedure and file it drives a model through the
// same steps the page describes and compares note, lines, highlights and heading. The expected
// values follow the examples, so only the procedure names are written out here.
TEST(WalkThroughPageTest, EveryStepOfEveryPaneIsWhatThePaneModelShows) {
    const std::string page = pageOf(examples());
    const QJsonObject data = dataOf(page);
    // These models parse the examples a second time, as the sources given to pageOf were moved
    // into the export. They are filled in the order of exampleNames, so models[file] answers to
    // the pane with the same index.
    std::vector<sourcepane::PaneModel> models;
    for (const std::string& name : exampleNames) {
        models.emplace_back(parsed(readExample(name)), name);
    }
    const QJsonArray procedures = data["procedures"].toArray();
    std::vector<std::string> names;
    for (const auto& procedure : procedures) {
        names.push_back(procedure.toObject()["name"].toString().toStdString());
    }
    // One entry for each name, in the order of the names, however many of the files hold the
    // procedure.
    EXPECT_EQ(names, (std::vector<std::string>{"InsertionSort", "Main", "Partition", "Quicksort",
                                               "Swap"}));
    for (int procedureIndex = 0; procedureIndex < procedures.size(); ++procedureIndex) {
        const QJsonObject procedure = procedures[procedureIndex].toObject();
        const std::string name = procedure["name"].toString().toStdString();
        const QJsonArray steps = procedure["steps"].toArray();
        for (std::size_t file = 0; file < models.size(); ++file) {
            SCOPED_TRACE(name + " in " + exampleNames[file]);
            sourcepane::PaneModel& model = models[file];
            const QJsonObject pane = procedure["panes"].toArray()[int(file)].toObject();
            // One model serves all procedures of its file in turn, so it is cleared before it
            // enters the next; the region and step position set at the end of the previous round
            // belong to another procedure.
            model.clear();
            model.enter(name, sourcepane::ScrollMode::Centre);
            EXPECT_EQ(pane["note"].toString().toStdString(), model.noteText());
            // A short procedure's lines are all in the page's text, none in the data.
            const std::vector<testsupport::CodeRow> rows = testsupport::codeRowsOf(
                testsupport::codeOfPane(page, std::size_t(procedureIndex), file));
            // ASSERT, because the loop below indexes both lists with one counter and would run
            // past the shorter one if their sizes differed.
            ASSERT_EQ(rows.size(), model.shownLines().size());
            EXPECT_EQ(pane["count"].toInt(), int(rows.size()));
            EXPECT_EQ(pane["linesInText"].toInt(), int(rows.size()));
            EXPECT_TRUE(pane["lines"].toArray().isEmpty());
            for (std::size_t line = 0; line < rows.size(); ++line) {
                EXPECT_EQ(rows[line].number, model.shownLines()[line].lineNumber);
                // The model keeps the line as bytes from the file while the page shows decoded
                // text, so the model's side goes through the decoding before the two are compared.
                EXPECT_EQ(QString::fromStdString(rows[line].text),
                          sourcepane::decodeShownLine(model.shownLines()[line].text));
            }
            for (int step = 0; step < steps.size(); ++step) {
                // The model is moved by region number, which the step names itself; the loop's
                // counter is only the step's index in the arrays.
                const auto region = sourcepane::RegionNumber(steps[step]["region"].toInt());
                model.at(region, sourcepane::ScrollMode::Centre);
                // Highlights are indices into the pane's shown rows, counted from 0, and not line
                // numbers of the file; that is why they can be compared with highlightedLines
                // directly.
                const std::vector<int> lit =
                    indicesOfRanges(pane["highlights"].toArray()[step].toArray());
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

// Each step says where it stands in every file that lights lines, in command-line order, runs
// of lines as the headers write them; a file without the region is left out.
TEST(WalkThroughPageTest, EachStepSaysWhereItStandsInTheFiles) {
    const QJsonObject data = dataOf(
        pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1\nint b; // @1\nint c; // @1\nint d;\n"
                               "int e; // @1\nint f; // @2\n")},
                {"b.py", parsed("# @proc P\nx = 1  # @1\n")},
                {"c.txt", parsed("@proc Q\nq @1\n")}}));
    const QJsonArray steps = data["procedures"][0]["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0]["where"].toString(), "a.c lines 2\u20134, 6; b.py line 2");
    EXPECT_EQ(steps[1]["where"].toString(), "a.c line 7");
}

// Without the script the page reads in order: each procedure, its steps with where they stand
// and their captions, then each file's code; a file that lacks the procedure says so.
TEST(WalkThroughPageTest, ThePagesTextHoldsEveryProcedureWithItsSteps) {
    // The caption with markup in it checks the escaping on the way. Region 1 is only in a.c and
    // region 2 is in both files, so the second step names two places while the first names one.
    const std::string page =
        pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1 @caption 1 first <b>\nint b; // @2\n"
                               "/* @proc Q */\nint q; // @1\n")},
                {"b.py", parsed("# @proc P\nx = 1  # @2\n# @caption 2 second\n")}});
    const std::vector<std::string> order = {
        "<h2 id=\"procedure-0\">P</h2>",
        "<p class=\"where\">Step 1: a.c line 2</p><p class=\"caption\">first &lt;b&gt;</p>",
        "<p class=\"where\">Step 2: a.c line 3; b.py line 2</p><p class=\"caption\">second</p>",
        "<h3>a.c</h3>",
        "<h3>b.py</h3>",
        "<h2 id=\"procedure-1\">Q</h2>",
        "<h3>b.py</h3>\n<p class=\"note\">No procedure Q in this file</p>",
    };
    // Starts at the reading part, so that a match in the head or earlier does not count. Should
    // that part be absent, the position is npos and the first search below fails.
    std::size_t at = page.find("<div id=\"reading\">");
    for (const std::string& next : order) {
        const std::size_t found = page.find(next, at);
        ASSERT_NE(found, std::string::npos) << next;
        // Going on behind each match makes the list a check of order as well. It also lets the
        // heading of b.py be expected twice: the second search can only find the one that follows
        // the heading of Q.
        at = found + next.size();
    }
    // Rows come procedure by procedure and, within one, file by file. The annotations are cut from
    // the code lines, and lines that held nothing but annotations give no row.
    EXPECT_EQ(testsupport::shownCodeLines(page),
              (std::vector<std::string>{"int a;", "int b;", "x = 1", "int q;"}));
    // A file without any procedure gets its own wording, different from that of a file which only
    // lacks the procedure at hand.
    const std::string none = pageOf({{"none.c", parsed("int nothing;\n")}});
    EXPECT_NE(none.find("<h3>none.c</h3>\n<p class=\"note\">The file annotates no procedure.</p>"),
              std::string::npos);
}

// A procedure longer than the page's text holds: its first lines are rows of the text, with a
// line saying how many more the stepped view shows, and the rest are in the data, each once.
TEST(WalkThroughPageTest, TheTextStopsAtItsLinesAndTheDataHoldsTheRest) {
    // The text holds 2000 lines, so this makes 2345, of which 345 have to go to the data.
    const std::size_t count = pageexport::linesInPageText + 345;
    std::string text = "@proc Long\n";
    for (std::size_t line = 1; line <= count; ++line) {
        // The only region sits on the very last line, so that its highlight lies beyond what the
        // page's text holds.
        text += "line " + std::to_string(line) + (line == count ? " @1\n" : "\n");
    }
    const std::string page = pageOf({{"long.txt", parsed(text)}});
    const std::vector<testsupport::CodeRow> rows =
        testsupport::codeRowsOf(testsupport::codeOfPane(page, 0, 0));
    ASSERT_EQ(rows.size(), pageexport::linesInPageText);
    EXPECT_EQ(rows.back(), (testsupport::CodeRow{2001, "line 2000"}));
    EXPECT_NE(page.find("<p class=\"note cut\">\u22ef 345 more lines in the stepped view, which "
                        "needs JavaScript</p>"),
              std::string::npos);
    const QJsonObject pane = dataOf(page)["procedures"][0]["panes"][0].toObject();
    EXPECT_EQ(pane["count"].toInt(), int(count));
    EXPECT_EQ(pane["linesInText"].toInt(), int(pageexport::linesInPageText));
    const QJsonArray later = pane["lines"].toArray();
    ASSERT_EQ(later.size(), 345);
    // A later line is an array that starts with its number and its text. The first one continues
    // right where the text stopped: 2002 after 2001.
    EXPECT_EQ(later[0][0].toInt(), 2002);
    EXPECT_EQ(later[0][1].toString(), "line 2001");
    EXPECT_EQ(later[344][1].toString(), QString::fromStdString("line " + std::to_string(count)));
    // In the page's text a line is followed by a tag, and the data holds no such bracket, so the
    // bracket in the search keeps the line's rightful copy in the data from matching.
    EXPECT_EQ(page.find("line 2001<"), std::string::npos);
    // The highlight is counted from the pane's first row, not from the first line in the data: the
    // last of 2345 rows is 2344, although it is entry 344 of the later lines.
    EXPECT_EQ(indicesOfRanges(pane["highlights"][0].toArray()), std::vector<int>{int(count) - 1});
}

// Lines left out by "@hide" are one dim row with no number, in the page's text and in the data
// alike, which a screen reader hears as how many lines were left out.
TEST(WalkThroughPageTest, LinesLeftOutAreOneRowInTheTextAndInTheData) {
    const std::string hidden = "# @hide\n\"\"\"Sorts.\n\"\"\"\n# @endhide\n";
    std::string text = "def merge_sort(a):  # @proc MergeSort\n" + hidden + "x = 1  # @1\n";
    for (std::size_t line = 0; line < pageexport::linesInPageText; ++line) {
        text += "y = 2\n";
    }
    text += hidden + "z = 3  # @2\n";
    const std::string page = pageOf({{"merge.py", parsed(text)}});
    const std::vector<testsupport::CodeRow> rows =
        testsupport::codeRowsOf(testsupport::codeOfPane(page, 0, 0));
    ASSERT_EQ(rows.size(), pageexport::linesInPageText);
    EXPECT_EQ(rows[0], (testsupport::CodeRow{1, "def merge_sort(a):"}));
    // A row without a line number reads as number 0 in CodeRow; on the page its number cell is
    // empty.
    EXPECT_EQ(rows[1], (testsupport::CodeRow{0, "\u22ef 4 lines"}));
    EXPECT_EQ(rows[2], (testsupport::CodeRow{6, "x = 1"}));
    EXPECT_NE(page.find("<div class=\"line gap\"><span class=\"visually-hidden\">4 lines left "
                        "out</span><span class=\"line-number\"></span><span class=\"text\" "
                        "aria-hidden=\"true\">\u22ef 4 lines</span></div>"),
              std::string::npos);
    const QJsonArray later = dataOf(page)["procedures"][0]["panes"][0]["lines"].toArray();
    // The pane has 2005 rows: the def line, a gap, x = 1, 2000 times y = 2, a second gap and z =
    // 3. The text takes the first 2000, which leaves three of y = 2, then the gap at index 3 and z
    // = 3 at index 4.
    ASSERT_EQ(later.size(), 5);
    EXPECT_EQ(later[3][1].toString(), "\u22ef 4 lines");
    EXPECT_TRUE(later[3][2].toArray().isEmpty());
    EXPECT_EQ(later[3][3].toString(), "4 lines left out");
    EXPECT_EQ(later[4][1].toString(), "z = 3");
    // Only a gap has a fourth entry, the words for a screen reader; an ordinary line ends after
    // three.
    EXPECT_EQ(later[4].toArray().size(), 3);
}

// The data alone, for a page already open to take in place of its own: every line in the data,
// the rest as the page's own data block has it.
TEST(WalkThroughPageTest, TheDataAloneHoldsEveryLineAndWhatThePagesDataHolds) {
    const std::string page = pageOf(examples());
    // Unlike pageOf, this sets no generator, so the comparison at the end also shows that the data
    // does not vary with it.
    pageexport::PageSettings settings;
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    const std::string json = pageexport::walkThroughData(examples(), settings);
    QJsonParseError error{};
    QJsonObject alone = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(json.find_first_of("<>"), std::string::npos);
    QJsonObject inPage = dataOf(page);
    QJsonArray procedures = alone["procedures"].toArray();
    QJsonArray pageProcedures = inPage["procedures"].toArray();
    ASSERT_EQ(procedures.size(), pageProcedures.size());
    for (int procedure = 0; procedure < procedures.size(); ++procedure) {
        QJsonObject entry = procedures[procedure].toObject();
        QJsonObject pageEntry = pageProcedures[procedure].toObject();
        QJsonArray panes = entry["panes"].toArray();
        QJsonArray pagePanes = pageEntry["panes"].toArray();
        for (int file = 0; file < panes.size(); ++file) {
            QJsonObject pane = panes[file].toObject();
            QJsonObject pagePane = pagePanes[file].toObject();
            EXPECT_EQ(pane["linesInText"].toInt(), 0);
            std::vector<testsupport::CodeRow> lines;
            for (const auto& line : pane["lines"].toArray()) {
                lines.push_back({static_cast<std::uint32_t>(line[0].toInt()),
                                 line[1].toString().toStdString()});
            }
            // This holds because the examples are short enough for the page's text to contain all
            // of their lines; a longer procedure would have its remaining rows in the page's data
            // instead.
            EXPECT_EQ(lines, testsupport::codeRowsOf(testsupport::codeOfPane(
                                 page, std::size_t(procedure), std::size_t(file))));
            // Where the lines are kept is the one difference allowed between the two, so both keys
            // that tell it are taken out on either side before the whole objects are compared.
            for (QJsonObject* withoutLines : {&pane, &pagePane}) {
                withoutLines->remove("lines");
                withoutLines->remove("linesInText");
            }
            // Qt's JSON objects and arrays are values: pane is a copy, and the removal reaches the
            // document only when each level is written back into the one above, from pane to panes
            // to entry to procedures.
            panes[file] = pane;
            pagePanes[file] = pagePane;
        }
        entry["panes"] = panes;
        pageEntry["panes"] = pagePanes;
        procedures[procedure] = entry;
        pageProcedures[procedure] = pageEntry;
    }
    alone["procedures"] = procedures;
    inPage["procedures"] = pageProcedures;
    EXPECT_EQ(alone, inPage);
}

// The steps of P are the regions of both files together: 1 and 3 from a.c and 2 from b.py make
// three steps. Each pane has a heading for all three and says so where its file has no such
// region.
TEST(WalkThroughPageTest, HeadingsSayWhereOneStandsInEachPane) {
    const QJsonObject data =
        dataOf(pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1\nint b; // @3\n/* @endproc */\n"
                                      "/* @proc Empty */\nint c;\n")},
                       {"b.py", parsed("# @proc P\nx = 1  # @2\n")}}));
    const QJsonArray procedures = data["procedures"].toArray();
    ASSERT_EQ(procedures.size(), 2);
    // Procedures are sorted by name, so Empty comes first although the file has it after P.
    const QJsonObject empty = procedures[0].toObject();
    EXPECT_EQ(empty["name"].toString(), "Empty");
    // A procedure without regions is still listed and can be entered; it has no steps, and its
    // heading is the bare name.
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
    // Region 1 is captioned in both files, region 2 only in b.py and region 3 in neither, which
    // covers the three cases in one procedure. The markup in the second caption must come back
    // unchanged once the JSON is parsed.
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
    EXPECT_EQ(testsupport::shownCodeLines(page), std::vector<std::string>{"int inside;"});
    // The search covers the whole page, its data, style and script included, so the page's own
    // script must not contain these words either.
    for (const char* absent : {"outsideBefore", "outsideAfter", "@proc", "@1", "@endproc"}) {
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
}

// The presenter's notes are for the presenter: the page holds none of them, by default.
TEST(WalkThroughPageTest, HoldsNoNote) {
    const std::string page =
        pageOf({{"a.c", parsed("/* @proc P */\nint a; // @1 @note 1 secret one\n"
                               "// @note 2 secret two\nint b; // @2\n")}});
    // Shows first that the procedure was exported at all; a page without it would pass the search
    // for the notes too.
    EXPECT_TRUE(testsupport::showsCodeLine(page, "int a;"));
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

// Asked for, each step holds every file's note, in command-line order, after its file's name:
// in the data, and in the page's text as a block under the caption; without notes, not even the
// data's key for them.
TEST(WalkThroughPageTest, HoldsEveryFilesNotesOnlyWhenAskedFor) {
    // Builds the files anew for each of the two pages, as pageOf uses up what it is given.
    const auto files = [] {
        return std::vector<ExportedFile>{
            {"a.c", parsed("/* @proc P */\nint a; // @1 @caption 1 One\n// @note 1 a's <one>\n"
                           "int b; // @2\n")},
            {"b.py", parsed("# @proc P\nx  # @1 @note 1 b's one\n")}};
    };
    const std::string page = pageOf(files(), "", pageexport::PageNotes::Shown);
    const QJsonArray steps = dataOf(page)["procedures"][0]["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    // Qt keeps an object's keys sorted, so file comes before text whatever order they were put in.
    // Parsed data gives the note as it was written, while the page's text further down has it
    // escaped.
    EXPECT_EQ(QJsonDocument(steps[0]["notes"].toArray()).toJson(QJsonDocument::Compact),
              R"([{"file":"a.c","text":"a's <one>"},{"file":"b.py","text":"b's one"}])");
    EXPECT_TRUE(steps[1]["notes"].toArray().isEmpty());
    EXPECT_NE(page.find("<p class=\"caption\">One</p><div class=\"notes\"><p "
                        "class=\"notes-title\">Notes</p><p><span class=\"note-file\">a.c:</span> "
                        "a&#39;s &lt;one&gt;</p><p><span class=\"note-file\">b.py:</span> b&#39;s "
                        "one</p></div>"),
              std::string::npos)
        << between(page, "<ol class=\"steps\">", "</ol>");

    const std::string without = pageOf(files());
    for (const auto& step : dataOf(without)["procedures"][0]["steps"].toArray()) {
        EXPECT_FALSE(step.toObject().contains("notes"));
    }
    // The page's text writes the apostrophe and the angle brackets as entities, so a note is
    // looked for both in its raw and in its escaped form, and the block around it by its class.
    for (const char* absent : {"b's one", "class=\"notes\"", "<one>", "&lt;one&gt;"}) {
        EXPECT_EQ(without.find(absent), std::string::npos) << absent;
    }
}

TEST(WalkThroughPageTest, ThePolicyAdmitsExactlyThePagesOwnStyleAndScript) {
    const std::string page = pageOf(examples());
    const std::string policy =
        between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    const std::string style = between(page, "<style>", "</style>");
    // The bare tag finds the page's own script: the data block's tag has attributes and does not
    // match. The block needs no hash in the policy, as a browser does not run JSON.
    const std::string script = between(page, "<script>", "</script>");
    ASSERT_FALSE(script.empty());
    // A browser hashes the exact text between the tags, so line breaks and spaces at either end
    // count. The quotes are part of the policy's syntax for a hash.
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
    // Markup characters become entities, while the escape character and the right-to-left override
    // U+202E, which would reorder the text around it, are spelled out as visible codes.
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
    // Annotations and comment signs lead the parser down its different paths, and the rest tries
    // markup, quotes, control characters and incomplete UTF-8. The NUL is built by length, since
    // as a plain literal it would become an empty string.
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
    // The arithmetic wraps at 32 bits by design. The low bits of such a sequence repeat after few
    // steps, so the lowest eight are dropped before the callers take a remainder.
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U; // a fixed linear congruential sequence
        return seed >> 8;
    };
    for (int round = 0; round < 150; ++round) {
        std::string text;
        // Between 20 and 219 pieces. The sequence runs on through all rounds, so a round's text
        // depends on each draw before it: another fragment or one more call changes all that
        // follow.
        const std::uint32_t pieces = 20 + next() % 200;
        for (std::uint32_t piece = 0; piece < pieces; ++piece) {
            text += fragments[next() % fragments.size()];
        }
        // File names reach the page as well, in headings and in the data, so the name gets a
        // fragment of its own.
        const std::string name = "f" + fragments[next() % fragments.size()] + ".c";
        const std::string page = pageOf({{name, parsed(text)}, {"b.txt", parsed(text)}});
        const std::string data = between(page, dataOpening, "</script>");
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_FALSE(data.empty());
        // A closing script tag in the data would already have cut it short and broken the parse
        // below; this catches any other bracket.
        EXPECT_EQ(data.find_first_of("<>"), std::string::npos);
        // Searched as raw UTF-8 bytes: the line and paragraph separators here and below, then the
        // right-to-left override. JSON can still carry such characters as escapes.
        EXPECT_EQ(data.find("\xe2\x80\xa8"), std::string::npos);
        EXPECT_EQ(data.find("\xe2\x80\xa9"), std::string::npos);
        EXPECT_EQ(data.find("\xe2\x80\xae"), std::string::npos);
        QJsonParseError error{};
        QJsonDocument::fromJson(QByteArray::fromStdString(data), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Nor anything in the page's text: no element, comment or script from the files.
        EXPECT_EQ(page.find("<img"), std::string::npos);
        EXPECT_EQ(page.find("<!--"), std::string::npos);
        // Relies on the page never putting a tag directly behind its own closing script tags.
        EXPECT_EQ(page.find("</script><"), std::string::npos);
        // Nothing but the page's own two scripts and one style.
        std::size_t scripts = 0;
        for (std::size_t at = page.find("<script"); at != std::string::npos;
             at = page.find("<script", at + 1)) {
            ++scripts;
        }
        // The data block and the page's script; the search leaves the tag open so that it finds
        // the one with attributes too.
        EXPECT_EQ(scripts, 2U);
    }
}

} // namespace

// The lines of a long procedure are coloured in parts side by side, each from the top; a part
// that begins inside a comment or a string a line before it opened is coloured again from there.
// Whichever way, the page's data is what one highlighter going down the lines gives: comments of
// many lines, a string, and lines left out fall on the parts' seams here.
TEST(WalkThroughPageTest, ColouredInPartsTheLinesAreColouredAsByOneHighlighter) {
    std::string file = "int Long(int x) { /* @proc Long */\n";
    // Comments of 450 lines from every 1,000th line: most seams fall inside one.
    for (int line = 0; line < 30000; ++line) {
        const int at = line % 1000;
        if (at == 0) {
            file += "    /* a comment\n";
        } else if (at < 450) {
            // The keyword and the quotes would be coloured as code by a part that started here
            // without knowing that a comment is open, so a wrong start shows up in the data.
            file += "       still the comment, return x; \"no string\"\n";
        } else if (at == 450) {
            file += "     */ x = 1; // @" + std::to_string(line % 7 + 1) + "\n";
        } else if (at == 700) {
            file += "    // @hide\n";
        } else if (at == 703) {
            file += "    // @endhide\n";
        } else {
            file += "    x = f(x, \"text\", " + std::to_string(line) + "); /* done */\n";
        }
    }
    file += "} /* @endproc */\n";
    sourcepane::PaneModel model(parsed(file), "long.c");
    model.enter("Long", sourcepane::ScrollMode::Centre);
    const auto highlighter = sourcepane::SyntaxHighlighter::forFileName(
        "long.c", sourcepane::defaultSyntaxDataDirectory());
    // A plain highlighter would colour nothing, and the comparisons below would then say nothing
    // about the seams.
    ASSERT_FALSE(highlighter->isPlain()) << "C is coloured";
    const pageexport::PageLines rows =
        pageexport::pageRowsOf(model, *highlighter, pageexport::linesInPageText);
    // The writer hands over its output in pieces; joined, they form one JSON array of the lines
    // that the page's text does not hold.
    const auto laterLines = [&](pageexport::Colouring colouring) {
        std::string data;
        pageexport::writeLaterLines(
            model, *highlighter, rows, [&data](std::string_view piece) { data.append(piece); }, {},
            colouring);
        return data;
    };
    const std::string oneThread = laterLines(pageexport::Colouring::OneThread);
    const QJsonArray later = QJsonDocument::fromJson(QByteArray::fromStdString(oneThread)).array();
    // Makes sure the reference is complete before the others are measured against it; a parse
    // error would give an empty array and fail here.
    EXPECT_EQ(static_cast<std::size_t>(later.size()), rows.count - rows.inText);
    for (const auto& [name, colouring] :
         {std::pair{"threads", pageexport::Colouring::InParts},
          std::pair{"processes", pageexport::Colouring::InProcesses}}) {
        SCOPED_TRACE(name);
        // Compares byte for byte. EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print
        // both of these very long strings.
        EXPECT_TRUE(laterLines(colouring) == oneThread);
    }
}
