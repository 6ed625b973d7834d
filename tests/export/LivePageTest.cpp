// The page Share live serves: the exported page with the live script, a connection to its own
// origin, and its data's revision; an exported page has none of them.
#include "export/WalkThroughPage.h"

#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/syntax/Highlighter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pageexport::ExportedFile;

// Three lines of text, the first holding only the @proc comment; the last test expects the other
// two in the pane.
std::vector<ExportedFile> files() {
    const std::string text = "/* @proc P */\nint one; // @1\nint two; // @2\n";
    return {{"live.c", sourcepane::AnnotatedSource::parse(text, "live.c", {})}};
}

// A number in `revision` asks for the live form, std::nullopt for the exported one; the tests
// differ in nothing else here.
pageexport::PageSettings settings(std::optional<std::uint64_t> revision) {
    pageexport::PageSettings settings;
    settings.generator = "palimbo test";
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    settings.liveRevision = revision;
    return settings;
}

TEST(LivePageTest, TheLivePageConnectsOnlyToItsOriginAndRunsTheLiveScript) {
    const pageexport::BuiltPage live = pageexport::builtWalkThroughPage(files(), settings(3));
    // Matched from the "; " before it to the ";" after it, so a further source following 'self'
    // would fail the test.
    EXPECT_NE(live.policy.find("; connect-src 'self';"), std::string::npos) << live.policy;
    EXPECT_NE(live.html.find(live.policy), std::string::npos) << "the <meta> says the same";
    EXPECT_NE(live.html.find("Follows the presenter"), std::string::npos);
    // toInt() gives 0 where the JSON is invalid or a key is missing, so 3 can only come from the
    // revision passed in.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(live.data))
                  .object()
                  .value("live")
                  .toObject()
                  .value("revision")
                  .toInt(),
              3);
    // The quotes in the last search matter: they match a "live" key but not the file name
    // "live.c".
    const std::string exported = pageexport::walkThroughPage(files(), settings(std::nullopt));
    EXPECT_EQ(exported.find("connect-src"), std::string::npos);
    EXPECT_EQ(exported.find("Follows the presenter"), std::string::npos);
    EXPECT_EQ(exported.find("\"live\""), std::string::npos);
}

TEST(LivePageTest, TheDataForOpenPagesHoldsEveryLineAndTheRevision) {
    const QJsonObject data =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(pageexport::walkThroughData(files(), settings(4))))
            .object();
    EXPECT_EQ(data.value("live").toObject().value("revision").toInt(), 4);
    // A missing key or element gives an empty object here, not a crash; the count of 2 below then
    // fails.
    const QJsonObject pane = data.value("procedures")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("panes")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    // No line is counted as standing in the page's text, so both must come in the data itself.
    EXPECT_EQ(pane.value("linesInText").toInt(), 0);
    EXPECT_EQ(pane.value("lines").toArray().size(), 2);
}

} // namespace
