// Share live in the program: the button and its key, the link, what viewers are told after each
// action (and each step of a Run, from the timer's thread), a Reparse's new page, and the end.
#include "PalimboTestSupport.h"
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "src/AppState.h"
#include "src/Reparse.h"
#include "src/ShareLive.h"
#include "src/Walk.h"
#include "src/Windows.h"
#include "toolkit/Settings.h"
#include "toolkit/UiLock.h"
#include "toolkit/Window.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QWebSocket>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace palimbo {

namespace {

using testing::LongProcedure;
using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;

constexpr int waitMilliseconds = 10000;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A viewer's channel, and the messages it has had.
class Viewer {
public:
    explicit Viewer(const std::string& link) {
        QObject::connect(
            &socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString& message) {
                messages_.push_back(QJsonDocument::fromJson(message.toUtf8()).object());
            });
        QUrl url(QString::fromStdString(link + "channel"));
        url.setScheme(QStringLiteral("ws"));
        socket_.open(url);
    }
    bool waitForMessages(std::size_t count) {
        return QTest::qWaitFor([this, count] { return messages_.size() >= count; },
                               waitMilliseconds);
    }
    bool waitUntilClosed() {
        return QTest::qWaitFor(
            [this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
            waitMilliseconds);
    }
    const std::vector<QJsonObject>& messages() const { return messages_; }
    std::string lastType() const {
        return messages_.empty() ? "" : messages_.back().value("type").toString().toStdString();
    }

private:
    QWebSocket socket_;
    std::vector<QJsonObject> messages_;
};

// The whole answer to a viewer's browser asking for the page at `link`: status line, headers and
// body.
QByteArray AnswerTo(const std::string& link) {
    const QUrl url(QString::fromStdString(link));
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(waitMilliseconds)) {
        return {};
    }
    socket.write(("GET " + url.path().toStdString() + " HTTP/1.1\r\nHost: " +
                  url.authority().toStdString() + "\r\nConnection: close\r\n\r\n")
                     .c_str());
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(waitMilliseconds)) {
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

// Procedure Long, its page long to make, with a line saying `word` first.
std::string LongProcedureSaying(const std::string& word) {
    constexpr int lines = 5000;
    const std::string heading = "/* @proc Long */\n";
    return heading + "int " + word + "; // @1\n" + LongProcedure(lines).substr(heading.size());
}

// The type, revision and step of each message, in order ("place 1 2", "page 2").
std::vector<std::string> Summaries(const std::vector<QJsonObject>& messages) {
    std::vector<std::string> summaries;
    for (const QJsonObject& message : messages) {
        std::string summary = message.value("type").toString().toStdString() + " " +
                              std::to_string(message.value("revision").toInt());
        if (message.contains("step")) {
            summary += " " + std::to_string(message.value("step").toInt());
        }
        summaries.push_back(summary);
    }
    return summaries;
}

class ShareLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any free port of the loopback: tests run side by side.
        toolkit::Settings settings;
        settings.setInteger("share/port", 0);
        settings.setText("share/interface", "127.0.0.1");
        WriteFile(folder / "a.c",
                  "/* @proc P */\nint one; // @1\nint two; // @2\nint three; // @3\n"
                  "/* @proc Q */\nint q; // @1\n");
        WriteFile(folder / "b.py", "# @proc P\nx = 1  # @1\ny = 2  # @2\n");
        ASSERT_EQ(StartUpWith({(folder / "a.c").string(), (folder / "b.py").string()}),
                  StartUpOutcome::WindowsShown);
    }
    void TearDown() override { ReleaseState(); }

    // Shares, and returns the link the typescript says once the page is served.
    std::string Share() {
        RunLocked(ShareLiveAction);
        return TheLinkOnceServed();
    }
    // Starts up again with long.c alone, procedure Long saying "first", whose page is long to
    // make.
    bool StartUpWithALongProcedure() {
        WriteFile(folder / "long.c", LongProcedureSaying("first"));
        return StartUpWith({(folder / "long.c").string()}) == StartUpOutcome::WindowsShown;
    }
    // The link the typescript says once the page is served.
    std::string TheLinkOnceServed() {
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return TypescriptText().find("Sharing live at ") != std::string::npos; },
            waitMilliseconds));
        std::smatch found;
        const std::string text = TypescriptText();
        EXPECT_TRUE(std::regex_search(text, found, std::regex("Sharing live at (http://\\S+)")))
            << text;
        return found.size() > 1 ? found[1].str() : "";
    }

    testsupport::TemporaryFolder folder{"share"};
};

TEST_F(ShareLiveTest, TheButtonSharesAndSaysTheLinkAndTheViewers) {
    const std::string link = Share();
    EXPECT_TRUE(
        std::regex_match(link, std::regex("http://127\\.0\\.0\\.1:[0-9]+/[A-Za-z0-9_-]{24}/")))
        << link;
    EXPECT_TRUE(State().controller->live->isChecked());
    Viewer viewer(link);
    ASSERT_TRUE(viewer.waitForMessages(1));
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return State().controller->sharing->text() ==
                   "Sharing live to 1 viewer at " + State().liveShare->links().front();
        },
        waitMilliseconds))
        << State().controller->sharing->text();
    RunLocked(ShareLiveAction);
    EXPECT_FALSE(State().controller->live->isChecked());
    EXPECT_EQ(State().controller->sharing->text(), "");
    EXPECT_NE(TypescriptText().find("Stopped sharing live\n"), std::string::npos);
    ASSERT_TRUE(viewer.waitUntilClosed());
    EXPECT_EQ(viewer.lastType(), "ended");
}

TEST_F(ShareLiveTest, EveryMoveOfTheWalkReachesTheViewersInOrder) {
    Viewer viewer(Share());
    ASSERT_TRUE(viewer.waitForMessages(1));
    EXPECT_EQ(viewer.messages()[0].value("procedure").toString(), "P");
    EXPECT_EQ(viewer.messages()[0].value("step").toInt(), 1);
    RunLocked(StepAction);
    RunLocked(StepAction);
    RunLocked(BackAction);
    RunLocked(EndAction);
    RunLocked(HomeAction);
    ASSERT_TRUE(viewer.waitForMessages(6));
    std::vector<int> steps;
    for (const QJsonObject& message : viewer.messages()) {
        steps.push_back(message.value("step").toInt());
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 2, 3, 1}));
    // A change that moves nothing (the Run's pace, dimming) sends nothing.
    RunLocked([](toolkit::Form&) { ToggleDimming(); });
    QTest::qWait(100);
    EXPECT_EQ(viewer.messages().size(), 6U);
}

TEST_F(ShareLiveTest, EachStepOfARunReachesTheViewersFromTheTimersThread) {
    Viewer viewer(Share());
    ASSERT_TRUE(viewer.waitForMessages(1));
    RunLocked(RunAction);
    // Steps 2 and 3 while running, then the run's end at step 3.
    ASSERT_TRUE(QTest::qWaitFor(
        [&viewer] {
            return !viewer.messages().empty() &&
                   !viewer.messages().back().value("running").toBool() &&
                   viewer.messages().size() > 2;
        },
        waitMilliseconds));
    std::vector<std::pair<int, bool>> seen;
    for (const QJsonObject& message : viewer.messages()) {
        seen.emplace_back(message.value("step").toInt(), message.value("running").toBool());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{
                        {1, false}, {1, true}, {2, true}, {3, true}, {3, false}}));
}

TEST_F(ShareLiveTest, AReparseGivesOpenPagesTheNewDataBeforeTheirPlace) {
    Viewer viewer(Share());
    ASSERT_TRUE(viewer.waitForMessages(1));
    WriteFile(folder / "b.py", "# @proc P\nx = 1  # @1\nchanged = 2  # @2\n");
    RunLocked(ReparseAction);
    ASSERT_TRUE(QTest::qWaitFor(
        [&viewer] {
            return !viewer.messages().empty() &&
                   viewer.messages().back().value("revision").toInt() == 2 &&
                   viewer.lastType() == "place";
        },
        waitMilliseconds));
    const auto page = std::find_if(
        viewer.messages().begin(), viewer.messages().end(),
        [](const QJsonObject& message) { return message.value("type").toString() == "page"; });
    ASSERT_NE(page, viewer.messages().end());
    EXPECT_EQ(page->value("revision").toInt(), 2);
    EXPECT_NE(QJsonDocument(page->value("data").toObject()).toJson().indexOf("changed"), -1);
    EXPECT_EQ(page->value("data").toObject().value("live").toObject().value("revision").toInt(), 2);
}

// The presenter's notes are the presenter's: the viewers get none of them, neither in the page
// they open, nor in the page data a Reparse sends, nor in any message.
TEST_F(ShareLiveTest, NoNoteReachesTheViewers) {
    WriteFile(folder / "a.c", "/* @proc P */\nint one; // @1 @note 1 the presenter's own\n"
                              "// @note 2 only for the laptop\nint two; // @2\n");
    ASSERT_EQ(StartUpWith({(folder / "a.c").string(), (folder / "b.py").string()}),
              StartUpOutcome::WindowsShown);
    ASSERT_NE(State().controller->notes->text().find("the presenter's own"), std::string::npos);
    const std::string link = Share();
    Viewer viewer(link);
    ASSERT_TRUE(viewer.waitForMessages(1));
    RunLocked(StepAction);
    RunLocked(ReparseAction);
    ASSERT_TRUE(QTest::qWaitFor(
        [&viewer] {
            return viewer.lastType() == "place" &&
                   viewer.messages().back().value("revision").toInt() == 2;
        },
        waitMilliseconds));

    // The page itself, as a viewer's browser asks for it.
    const QByteArray page = AnswerTo(link);
    ASSERT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).toStdString();
    ASSERT_TRUE(page.contains("id=\"walkthrough-data\""));

    std::vector<QByteArray> seen{page};
    for (const QJsonObject& message : viewer.messages()) {
        seen.push_back(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
    for (const QByteArray& text : seen) {
        for (const char* note : {"presenter's own", "presenter&#39;s own", "only for the laptop"}) {
            EXPECT_FALSE(text.contains(note)) << note << " in " << text.left(300).toStdString();
        }
    }
}

// The page is made on a thread of its own: a Step right after Share live is answered before the
// page is made, and a viewer who opens the link meanwhile is told the page is being prepared;
// once it is made, the typescript says the link, and a viewer joins at the Step's place.
TEST_F(ShareLiveTest, AStepIsAnsweredWhileTheSharedPageIsBeingMade) {
    ASSERT_TRUE(StartUpWithALongProcedure());
    RunLocked(ShareLiveAction);
    // What the program queued for itself runs first, as the event loop runs it before a key.
    QCoreApplication::processEvents();
    RunLocked(StepAction);
    EXPECT_EQ(PositionLine(), "step 2 of 50");
    ASSERT_TRUE(State().liveShare->isSharing());
    const std::string link = State().liveShare->links().front();
    EXPECT_EQ(State().controller->sharing->text(), "Preparing the page to share live at " + link);
    EXPECT_TRUE(State().controller->live->isChecked());
    EXPECT_EQ(TypescriptText().find("Sharing live at"), std::string::npos);
    const QByteArray early = AnswerTo(link);
    EXPECT_TRUE(early.startsWith("HTTP/1.1 503")) << early.left(200).toStdString();
    EXPECT_TRUE(early.contains("Retry-After: 2\r\n"));
    EXPECT_TRUE(early.contains("<meta http-equiv=\"refresh\" content=\"2\">"));
    EXPECT_TRUE(early.contains("is being prepared"));

    EXPECT_EQ(TheLinkOnceServed(), link);
    EXPECT_EQ(State().controller->sharing->text(), "Sharing live to 0 viewers at " + link);
    EXPECT_TRUE(AnswerTo(link).startsWith("HTTP/1.1 200"));
    Viewer viewer(link);
    ASSERT_TRUE(viewer.waitForMessages(1));
    EXPECT_EQ(Summaries(viewer.messages()), std::vector<std::string>{"place 1 2"});
}

// While a Reparse's new page is made, the share serves the page it had and every move still
// reaches the viewers at once, in that page's revision; then the new data, and the place in it.
TEST_F(ShareLiveTest, AReparseLetsTheStepsGoOnWhileTheNewPageIsMade) {
    ASSERT_TRUE(StartUpWithALongProcedure());
    const std::string link = Share();
    Viewer viewer(link);
    ASSERT_TRUE(viewer.waitForMessages(1));
    RunLocked(StepAction);
    WriteFile(folder / "long.c", LongProcedureSaying("readAgain"));
    RunLocked(ReparseAction);
    QCoreApplication::processEvents();
    RunLocked(StepAction);
    EXPECT_EQ(PositionLine(), "step 2 of 50");
    EXPECT_EQ(State().controller->sharing->text(),
              "Sharing live to 1 viewer at " + link + " \u2014 their new page is being made");
    const QByteArray during = AnswerTo(link);
    EXPECT_TRUE(during.contains(R"("live":{"revision":1})"));
    EXPECT_FALSE(during.contains("readAgain"));

    ASSERT_TRUE(
        QTest::qWaitFor([&viewer] { return viewer.messages().size() >= 6; }, waitMilliseconds));
    // Joining, the Step, the Reparse's pick of the first step and the Step after it; the page.
    EXPECT_EQ(Summaries(viewer.messages()),
              (std::vector<std::string>{"place 1 1", "place 1 2", "place 1 1", "place 1 2",
                                        "page 2", "place 2 2"}));
    EXPECT_NE(
        QJsonDocument(viewer.messages()[4].value("data").toObject()).toJson().indexOf("readAgain"),
        -1);
    EXPECT_TRUE(AnswerTo(link).contains("readAgain"));
    EXPECT_EQ(State().controller->sharing->text(), "Sharing live to 1 viewer at " + link);
}

// A Reparse while the page of the one before is still being made gives that page up: the viewers
// get one new page, of the files as read last.
TEST_F(ShareLiveTest, ANewerReparseSupersedesThePageBeingMade) {
    ASSERT_TRUE(StartUpWithALongProcedure());
    const std::string link = Share();
    Viewer viewer(link);
    ASSERT_TRUE(viewer.waitForMessages(1));
    WriteFile(folder / "long.c", LongProcedureSaying("readSecond"));
    RunLocked(ReparseAction);
    WriteFile(folder / "long.c", LongProcedureSaying("readThird"));
    RunLocked(ReparseAction);
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsMakingTheLivePage(); }, waitMilliseconds));
    // The making given up has stopped by now, or will say nothing when it does.
    QTest::qWait(200);
    EXPECT_EQ(Summaries(viewer.messages()),
              (std::vector<std::string>{"place 1 1", "page 2", "place 2 1"}));
    const QByteArray data = QJsonDocument(viewer.messages()[1].value("data").toObject()).toJson();
    EXPECT_NE(data.indexOf("readThird"), -1);
    EXPECT_EQ(data.indexOf("readSecond"), -1);
    EXPECT_TRUE(AnswerTo(link).contains("readThird"));
}

// Share live turned off while its page is made gives the making up; sharing again makes its own.
TEST_F(ShareLiveTest, TurningShareLiveOffGivesUpThePageBeingMade) {
    ASSERT_TRUE(StartUpWithALongProcedure());
    RunLocked(ShareLiveAction);
    RunLocked(ShareLiveAction);
    EXPECT_FALSE(State().liveShare->isSharing());
    EXPECT_FALSE(State().controller->live->isChecked());
    EXPECT_EQ(State().controller->sharing->text(), "");
    EXPECT_FALSE(IsMakingTheLivePage());
    ASSERT_TRUE(QTest::qWaitFor([] { return !State().livePage->isRunning(); }, waitMilliseconds));
    QCoreApplication::processEvents();
    EXPECT_EQ(TypescriptText().find("Sharing live at"), std::string::npos);
    EXPECT_FALSE(State().liveShare->isSharing());

    const std::string link = Share();
    EXPECT_TRUE(AnswerTo(link).startsWith("HTTP/1.1 200"));
}

// Exit while the page is made: the making stops within a line, before the program ends.
TEST_F(ShareLiveTest, ExitWhileThePageIsMadeStopsTheMaking) {
    ASSERT_TRUE(StartUpWithALongProcedure());
    RunLocked(ShareLiveAction);
    ASSERT_TRUE(IsMakingTheLivePage());
    RunLocked(ExitAction);
    EXPECT_FALSE(State().livePage->isRunning());
    EXPECT_TRUE(toolkit::isWindowDeleted(*State().controller->form));
    QCoreApplication::processEvents();
    EXPECT_EQ(TypescriptText().find("Sharing live at"), std::string::npos);
}

TEST_F(ShareLiveTest, ExitTellsEveryViewerThePresentationHasEnded) {
    Viewer viewer(Share());
    ASSERT_TRUE(viewer.waitForMessages(1));
    RunLocked(ExitAction);
    ASSERT_TRUE(viewer.waitUntilClosed());
    EXPECT_EQ(viewer.lastType(), "ended");
    EXPECT_FALSE(State().liveShare->isSharing());
}

TEST_F(ShareLiveTest, APortInUseIsSaidAndTheButtonStaysOut) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    toolkit::Settings().setInteger("share/port", taken.serverPort());
    RunLocked(ShareLiveAction);
    EXPECT_NE(TypescriptText().find("*** Cannot share live: cannot listen on 127.0.0.1 port " +
                                    std::to_string(taken.serverPort())),
              std::string::npos)
        << TypescriptText();
    EXPECT_FALSE(State().controller->live->isChecked());
    EXPECT_FALSE(State().liveShare->isSharing());
}

TEST_F(ShareLiveTest, ShowLinkPutsTheLinkOnTheScreenOfTheViews) {
    RunLocked(ShowLinkAction);
    EXPECT_NE(TypescriptText().find("*** There is no link to show: Share live is off\n"),
              std::string::npos);
    EXPECT_EQ(State().linkPoster, nullptr);
    Share();
    RunLocked(ShowLinkAction);
    ASSERT_NE(State().linkPoster, nullptr);
    EXPECT_TRUE(State().linkPoster->isShown());
    const QWidget* poster = State().linkPoster->widget();
    EXPECT_EQ(poster->accessibleDescription().toStdString(), State().liveShare->links().front());
    // The screen's room, but for what a window's frame takes.
    const QRect room = State().viewsFrame->widget()->screen()->availableGeometry();
    EXPECT_EQ(poster->screen(), State().viewsFrame->widget()->screen());
    EXPECT_GE(poster->width(), room.width() * 95 / 100);
    EXPECT_GE(poster->height(), room.height() * 95 / 100);
    // The code says the link, as a phone's camera reads it.
    if (std::filesystem::exists("/usr/bin/zbarimg")) {
        const std::filesystem::path picture = folder / "poster.png";
        ASSERT_TRUE(State().linkPoster->widget()->grab().save(QString::fromStdString(picture)));
        const testsupport::ChildRun read =
            testsupport::runChild("/usr/bin/zbarimg", {"--quiet", "--raw", picture.string()});
        EXPECT_EQ(read.standardOutput, State().liveShare->links().front() + "\n");
    } else {
        ADD_FAILURE() << "zbarimg is not installed (Debian: zbar-tools), so the code is not read";
    }
    // Sharing stops: the link is gone from the screen.
    RunLocked(ShareLiveAction);
    EXPECT_FALSE(State().linkPoster->isShown());
}

} // namespace

} // namespace palimbo
