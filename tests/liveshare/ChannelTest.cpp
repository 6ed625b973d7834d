// The live channel: what viewers are pushed and in what order, and what a viewer may send.
#include "RawConnection.h"
#include "ShareFixture.h"

#include "export/LiveMessages.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace livesharetest {

namespace {

using namespace std::chrono_literals;
using pageexport::placeMessage;
using sourcepane::StepPosition;

// The step goes in as the current one out of 200, a total above every step these tests publish, so
// that placeAt(100) is still a place inside the procedure. Everything else is fixed, which lets a
// test tell two messages apart by "step" alone.
std::string placeAt(std::size_t step) {
    return placeMessage({"Partition", StepPosition{step, 200}, false}, 1);
}

// A raw channel: the upgrade sent and its 101 read, the connection left open.
std::unique_ptr<RawConnection> rawChannel(std::uint16_t port, const std::string& request) {
    // The connection is handed back owned by the caller, and the channel lasts as long as the
    // caller keeps it. EXPECT is used for the check because gtest's ASSERT macros return without a
    // value and so do not compile in a function that returns one; after a failed upgrade the
    // caller still gets the connection.
    auto channel = std::make_unique<RawConnection>(port);
    channel->send(request);
    const std::string answer = channel->readUntil("\r\n\r\n", 5s);
    // rfind with position 0 can match only at the very start, so this is a prefix test and not a
    // search through the answer.
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0U) << answer;
    return channel;
}

// Nothing is published here, so the one message must come from the joining itself and carry the
// place the fixture's share started with. The count is waited for in the event loop, as it may
// arrive after the message does.
TEST_F(ShareFixture, AViewerIsToldWhereThePresenterStandsOnJoining) {
    Viewer viewer(channelUrl());
    ASSERT_TRUE(viewer.waitForMessages(1));
    const QJsonObject place = viewer.messages().front();
    EXPECT_EQ(place.value("type").toString(), "place");
    EXPECT_EQ(place.value("procedure").toString(), "Partition");
    EXPECT_EQ(place.value("step").toInt(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 1; }, 5000));
    EXPECT_EQ(share.viewerCount(), 1U);
}

// Each viewer must have its first message before any step is published; one that joined later
// would start at a later step and the indexes below would not fit.
TEST_F(ShareFixture, EveryViewerGetsEveryStepInOrderAndALateOneTheLast) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int count = 0; count < 3; ++count) {
        viewers.push_back(std::make_unique<Viewer>(channelUrl()));
        ASSERT_TRUE(viewers.back()->waitForMessages(1));
    }
    // Steps 2 to 100 are 99 messages; with the place sent on joining, each viewer ends with 100.
    // The message at index 0 is therefore step 1 and the one at index 99 is step 100.
    for (std::size_t step = 2; step <= 100; ++step) {
        share.publishPlace(placeAt(step));
    }
    for (auto& viewer : viewers) {
        ASSERT_TRUE(viewer->waitForMessages(100));
        for (std::size_t index = 0; index < 100; ++index) {
            EXPECT_EQ(viewer->messages()[index].value("step").toInt(), static_cast<int>(index + 1));
        }
    }
    // A late viewer gets the current place only, not the steps before it: its first message is
    // already step 100.
    Viewer late(channelUrl());
    ASSERT_TRUE(late.waitForMessages(1));
    EXPECT_EQ(late.messages().front().value("step").toInt(), 100);
}

// One publishPage call pushes two messages, the page's data and then the place in it, so three are
// waited for with the one from joining. The order matters to an open page: the place names a
// procedure of the new data. The request at the end shows that the same call also replaced what
// the address serves.
TEST_F(ShareFixture, NewPageDataReachesOpenPagesAndNewViewersGetTheNewPage) {
    Viewer viewer(channelUrl());
    ASSERT_TRUE(viewer.waitForMessages(1));
    const std::string newPage = "<!DOCTYPE html><p>read again</p>";
    share.publishPage({newPage, policy, placeMessage({"Swap", StepPosition{2, 3}, false}, 2)},
                      pageexport::pageDataMessage(R"({"title":"again"})", 2));
    ASSERT_TRUE(viewer.waitForMessages(3));
    EXPECT_EQ(viewer.types(), (std::vector<std::string>{"place", "page", "place"}));
    EXPECT_EQ(viewer.messages()[1].value("data").toObject().value("title").toString(), "again");
    EXPECT_EQ(viewer.messages()[2].value("procedure").toString(), "Swap");
    EXPECT_EQ(answerTo(port, pageRequest()).body(), newPage);
}

// A share started while its first page is made: the page's address says so and to ask again in
// 2 s (a page that asks by itself), a viewer's channel opens and waits, and the first page brings
// the place; the page is served from then on.
TEST_F(ShareFixture, BeforeItsFirstPageAShareSaysThePageIsBeingPrepared) {
    // The fixture has already started a share with a page, so that one has to be stopped before
    // one without a page can be started.
    share.stop();
    startBeforeThePage(testSettings());
    // HEAD has to give the same status and headers as GET; the body is looked at in a separate GET
    // below, since a HEAD answer has none.
    for (const char* method : {"GET", "HEAD"}) {
        const Reply early = answerTo(port, pageRequest(method));
        EXPECT_EQ(early.status(), 503) << method;
        EXPECT_EQ(early.header("Retry-After"), "2") << method;
        EXPECT_EQ(early.header("Cache-Control"), "no-store") << method;
        EXPECT_EQ(early.header("Content-Security-Policy").rfind("default-src 'none'", 0), 0U);
    }
    const Reply early = answerTo(port, pageRequest());
    EXPECT_NE(early.body().find("<meta http-equiv=\"refresh\" content=\"2\">"), std::string::npos);
    EXPECT_NE(early.body().find("is being prepared"), std::string::npos);
    // Only the page's own address says 503 while the page is made; another path under the token is
    // a 404 already.
    EXPECT_EQ(answerTo(port, "GET /" + token + "/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status(),
              404);

    Viewer viewer(channelUrl());
    // No message comes on joining yet, so the viewer count is the only sign that the channel is
    // open. Publishing before that would test an ordinary join instead of a waiting viewer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 1; }, 5000));
    share.publishPage({page, policy, placeAt(3)}, "");
    ASSERT_TRUE(viewer.waitForMessages(1));
    EXPECT_EQ(viewer.types(), std::vector<std::string>{"place"});
    EXPECT_EQ(viewer.messages().front().value("step").toInt(), 3);
    const Reply served = answerTo(port, pageRequest());
    EXPECT_EQ(served.status(), 200);
    EXPECT_EQ(served.body(), page);
}

// The two messages are far below the size that closes a channel. That they have no effect is shown
// by what follows them: the next place is still the viewer's second message, and the socket is
// still connected.
TEST_F(ShareFixture, PingsAreAnsweredAndSmallMessagesDroppedUnread) {
    Viewer viewer(channelUrl());
    ASSERT_TRUE(viewer.waitForMessages(1));
    bool ponged = false;
    QObject::connect(&viewer.socket(), &QWebSocket::pong, &viewer.socket(),
                     [&ponged] { ponged = true; });
    viewer.socket().ping("are you there");
    viewer.socket().sendTextMessage("hello");
    viewer.socket().sendBinaryMessage("\x01\x02");
    EXPECT_TRUE(QTest::qWaitFor([&ponged] { return ponged; }, 5000));
    share.publishPlace(placeAt(2));
    ASSERT_TRUE(viewer.waitForMessages(2));
    EXPECT_EQ(viewer.socket().state(), QAbstractSocket::ConnectedState);
}

struct ViewerFrameCase {
    const char* what;
    std::size_t frameBytes; // the size of each frame the viewer sends
    // The size of the whole message, which Qt's client cuts into frames of at most frameBytes:
    // 1500 bytes at 500 a frame make three frames.
    std::size_t messageBytes;
};

// gtest finds this operator by the parameter's type and prints a failing case with it, in place of
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const ViewerFrameCase& frameCase) {
    return out << frameCase.what;
}

class ViewerFrameTest : public ShareFixture, public testing::WithParamInterface<ViewerFrameCase> {};

// The limit holds for the message as put together from its frames, not for each frame. With
// 500-byte fragments the first two add up to 1000 bytes and are within 1024; the third makes 1500
// and closes the channel.
TEST_P(ViewerFrameTest, ClosesAViewerThatSendsMoreThanAKibibyte) {
    Viewer viewer(channelUrl());
    ASSERT_TRUE(viewer.waitForMessages(1));
    // The frame size must be set before the message is sent, as it decides how that message is
    // split.
    viewer.socket().setOutgoingFrameSize(GetParam().frameBytes);
    viewer.socket().sendTextMessage(QString(static_cast<qsizetype>(GetParam().messageBytes), 'a'));
    ASSERT_TRUE(viewer.waitUntilClosed());
    EXPECT_EQ(viewer.socket().closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 0; }, 5000));
}

// The first row is one byte over the limit. In the last two no single frame comes near it, so a
// check of frame sizes alone would let them pass.
INSTANTIATE_TEST_SUITE_P(Table, ViewerFrameTest,
                         testing::Values(ViewerFrameCase{"one frame of 1025 bytes", 2048, 1025},
                                         ViewerFrameCase{"one frame of 64 KiB", 65536, 65536},
                                         ViewerFrameCase{"three fragments of 500 bytes", 500, 1500},
                                         ViewerFrameCase{"1100 fragments of one byte", 1, 1100}));

TEST_F(ShareFixture, AViewerFrameAnnouncingGigabytesClosesAtItsHeader) {
    // Only the frame's header comes: the announced length alone closes the channel.
    auto channel = rawChannel(port, upgradeRequest("/" + token + "/channel"));
    // Starts from an empty text frame and rewrites its length. In the second byte 0x80 says the
    // frame is masked and 127 says that the real length follows as eight bytes, highest first.
    // They go in at index 2, where the framing expects them; 00 00 00 01 00 00 00 00 is 2 to the
    // 32nd. The explicit size of 8 is needed because the literal begins with a zero byte.
    std::string header = clientFrame(0x1, "");
    header[1] = static_cast<char>(0x80 | 127);
    header.insert(2, std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8)); // 4 GiB
    channel->send(header);
    EXPECT_TRUE(channel->isClosedWithin(5s));
}

TEST_F(ShareFixture, GarbageOnAChannelClosesIt) {
    Viewer other(channelUrl());
    ASSERT_TRUE(other.waitForMessages(1));
    auto channel = rawChannel(port, upgradeRequest("/" + token + "/channel"));
    // Unmasked bytes with reserved bits set: no frame a client may send.
    channel->send(std::string("\xff\xff\xff\xff garbage \x00\x01\x02\x03", 16));
    EXPECT_TRUE(channel->isClosedWithin(5s));
    // The other viewer goes on.
    share.publishPlace(placeAt(2));
    EXPECT_TRUE(other.waitForMessages(2));
}

// A page message here is over 256 KiB against a backlog limit of 64 KiB. The reader stays
// connected because the loop lets it catch up before the next page.
TEST_F(ShareFixture, AViewerThatStopsReadingIsClosedAndTheOthersGoOn) {
    share.stop();
    auto settings = testSettings();
    settings.limits.viewerBacklogBytes = 64 * 1024;
    startSharing(settings);
    Viewer reader(channelUrl());
    ASSERT_TRUE(reader.waitForMessages(1));
    auto stalled = std::make_unique<RawConnection>(port);
    // With a small receive buffer the system takes few bytes on the stalled viewer's behalf, so
    // the rest piles up at the share. The upgrade is sent by hand because rawChannel would read
    // the answer.
    stalled->shrinkReceiveBuffer();
    stalled->send(upgradeRequest("/" + token + "/channel"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 2; }, 5000));
    const std::string data = R"({"lines":")" + std::string(256 * 1024, 'x') + R"("})";
    // Twenty new pages, each once the reader has taken the last (and the place after it): the
    // stalled viewer's unread bytes grow with each, and it is dropped.
    for (std::uint64_t revision = 2; revision < 22; ++revision) {
        share.publishPage({page, policy, placeAt(1)}, pageexport::pageDataMessage(data, revision));
        // Each round adds a page and a place to the one message from joining: after revision 2 the
        // reader has 3 messages, after revision 21 it has 41.
        ASSERT_TRUE(reader.waitForMessages(2 * revision - 1));
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 1; }, 5000));
    EXPECT_EQ(reader.socket().state(), QAbstractSocket::ConnectedState);
}

TEST_F(ShareFixture, AViewerThatAnswersNoPingIsClosed) {
    share.stop();
    auto settings = testSettings();
    settings.limits.pingInterval = 100ms;
    startSharing(settings);
    // Qt's client answers pings by itself; the raw one never reads, so never answers.
    Viewer answering(channelUrl());
    ASSERT_TRUE(answering.waitForMessages(1));
    auto silent = rawChannel(port, upgradeRequest("/" + token + "/channel"));
    // Both viewers must have been counted first; otherwise the count of 1 waited for next could be
    // the time before the silent one joined. qWaitFor also keeps the event loop running, which
    // Qt's client needs to answer its pings.
    ASSERT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 1; }, 5000));
    EXPECT_EQ(answering.socket().state(), QAbstractSocket::ConnectedState);
}

TEST_F(ShareFixture, TheViewerPastTheCapIsToldTheWalkThroughIsFull) {
    share.stop();
    auto settings = testSettings();
    settings.viewerCap = 2;
    startSharing(settings);
    Viewer first(channelUrl());
    Viewer second(channelUrl());
    ASSERT_TRUE(first.waitForMessages(1));
    ASSERT_TRUE(second.waitForMessages(1));
    // The third channel is still opened, so that the reason can be sent over it: "full" comes in
    // place of the usual first place, and then the channel closes. It never counts as a viewer,
    // which is why viewerCount stays at 2 below.
    Viewer third(channelUrl());
    ASSERT_TRUE(third.waitForMessages(1));
    EXPECT_EQ(third.types(), std::vector<std::string>{"full"});
    EXPECT_TRUE(third.waitUntilClosed());
    // While the cap is reached the page itself is refused too, so a newcomer learns it from the
    // page and not only from the channel.
    const Reply full = answerTo(port, pageRequest());
    EXPECT_EQ(full.status(), 503);
    EXPECT_NE(full.body().find("as many viewers as it can take"), std::string::npos);
    EXPECT_EQ(full.header("Cache-Control"), "no-store");
    EXPECT_EQ(share.viewerCount(), 2U);
    // A viewer leaving makes room again.
    first.socket().close();
    // The page is asked for only once the share has noticed the closing; before that it would
    // still count two viewers and answer 503.
    ASSERT_TRUE(QTest::qWaitFor([this] { return lastViewerCount == 1; }, 5000));
    EXPECT_EQ(answerTo(port, pageRequest()).status(), 200);
}

TEST_F(ShareFixture, StoppingTellsEveryViewerAndClosesEveryConnection) {
    Viewer first(channelUrl());
    Viewer second(channelUrl());
    ASSERT_TRUE(first.waitForMessages(1));
    ASSERT_TRUE(second.waitForMessages(1));
    RawConnection waiting(port); // a connection that has sent nothing yet
    share.stop();
    for (Viewer* viewer : {&first, &second}) {
        // The first message is the place from joining and the second is "ended", which must arrive
        // before the close.
        ASSERT_TRUE(viewer->waitForMessages(2));
        EXPECT_EQ(viewer->types().back(), "ended");
        EXPECT_TRUE(viewer->waitUntilClosed());
        EXPECT_EQ(viewer->socket().closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }
    EXPECT_TRUE(waiting.isClosedWithin(1s));
    // The braces matter: with parentheses the statement would declare a variable named port
    // instead of connecting to it. The constructor is expected to throw because nothing accepts
    // connections there any more.
    EXPECT_THROW(RawConnection{port}, std::system_error) << "still listening";
    EXPECT_FALSE(share.isSharing());
    EXPECT_TRUE(share.links().empty());
}

} // namespace

} // namespace livesharetest
