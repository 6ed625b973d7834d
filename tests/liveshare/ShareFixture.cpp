// The shared test share and its viewers.
#include "ShareFixture.h"

#include "export/LiveMessages.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

namespace livesharetest {

namespace {

constexpr int waitMilliseconds = 5000;

} // namespace

const std::string ShareFixture::page =
    "<!DOCTYPE html>\n<html lang=\"en\"><title>Shared</title><p>the walk-through</p></html>\n";
const std::string ShareFixture::policy = "default-src 'none'; connect-src 'self'";

Viewer::Viewer(const std::string& url) {
    // Connected before open(), so the first message cannot be missed. The lambda runs when the
    // event loop does, which in these tests is inside the qWaitFor calls.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                     [this](const QString& message) {
                         // Text that is not a JSON object is stored as an empty object, so it
                         // still counts as a message.
                         messages_.push_back(QJsonDocument::fromJson(message.toUtf8()).object());
                     });
    socket_.open(QUrl(QString::fromStdString(url)));
}

Viewer::~Viewer() {
    // messages_ is declared after socket_ and destroyed before it, while the lambda writes to it;
    // the socket is shut down while both still exist.
    socket_.abort();
}

bool Viewer::waitUntilOpen() {
    // qWaitFor keeps processing events, which the socket needs to make progress; a plain sleep
    // would leave it connecting.
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                           waitMilliseconds);
}

bool Viewer::waitForMessages(std::size_t count) {
    // `count` is the total since the viewer was made, not the number of new messages: after
    // waiting for 1, the next one is waited for with 2.
    return QTest::qWaitFor([this, count] { return messages_.size() >= count; }, waitMilliseconds);
}

bool Viewer::waitUntilClosed() {
    // A connection that failed to open ends in this state too, so wait for the opening first where
    // the difference matters.
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           waitMilliseconds);
}

std::vector<std::string> Viewer::types() const {
    std::vector<std::string> types;
    for (const QJsonObject& message : messages_) {
        // A message without a type gives an empty string, which keeps the indexes in step with
        // messages().
        types.push_back(message.value("type").toString().toStdString());
    }
    return types;
}

liveshare::ShareSettings ShareFixture::testSettings() {
    liveshare::ShareSettings settings;
    // Port 0 lets the system pick a free one; readTheLink() learns which.
    settings.port = 0;
    settings.interface = "127.0.0.1";
    settings.limits.requestDeadline = std::chrono::milliseconds(400);
    // Far longer than the waits here, so no ping falls into a test by chance.
    settings.limits.pingInterval = std::chrono::minutes(10);
    return settings;
}

void ShareFixture::SetUp() {
    startSharing(testSettings());
}

void ShareFixture::TearDown() {
    share.stop();
}

void ShareFixture::startSharing(const liveshare::ShareSettings& settings) {
    share.start(settings,
                {page, policy,
                 pageexport::placeMessage({"Partition", sourcepane::StepPosition{1, 5}, false}, 1)},
                [this](std::size_t count) { lastViewerCount = count; });
    readTheLink();
}

void ShareFixture::startBeforeThePage(const liveshare::ShareSettings& settings) {
    share.start(settings, [this](std::size_t count) { lastViewerCount = count; });
    readTheLink();
}

void ShareFixture::readTheLink() {
    // A failed ASSERT returns from this function only: the caller goes on, with `token` and `port`
    // as they were.
    ASSERT_EQ(share.links().size(), 1U);
    const QUrl link(QString::fromStdString(share.links().front()));
    port = static_cast<std::uint16_t>(link.port());
    // The link's path has a slash on both sides: "/abc/" becomes "abc/" and then "abc".
    token = link.path().mid(1).chopped(1).toStdString();
}

std::string ShareFixture::pageUrl() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + token + "/";
}

std::string ShareFixture::channelUrl() const {
    return "ws://127.0.0.1:" + std::to_string(port) + "/" + token + "/channel";
}

std::string ShareFixture::pageRequest(std::string_view method) const {
    return std::string(method) + " /" + token + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string ShareFixture::upgradeRequest(std::string_view path) const {
    // `path` goes in unchanged, so a test can also ask for a wrong one. With the key fixed, the
    // accept value a server derives from it is the same each time.
    return "GET " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::string clientFrame(int opcode, std::string_view payload, bool final) {
    std::string frame;
    // The top bit marks the last frame of a message: a text frame (opcode 1) starts with 0x81, or
    // with 0x01 when more follow.
    frame += static_cast<char>((final ? 0x80 : 0) | opcode);
    const std::size_t length = payload.size();
    // The top bit of the second byte says the payload is masked; the other seven hold the length
    // up to 125. 126 and 127 announce a longer field, high byte first: 5 gives 0x85, and 300 gives
    // 0xfe 0x01 0x2c.
    if (length < 126) {
        frame += static_cast<char>(0x80 | length);
    } else if (length < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xff);
    } else {
        frame += static_cast<char>(0x80 | 127);
        // Eight bytes from the highest down: 65536 gives five zeros, 0x01 and two more zeros.
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame += static_cast<char>((length >> shift) & 0xff);
        }
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t at = 0; at < length; ++at) {
        // The mask repeats every four bytes, so byte 4 is combined with mask[0] again: 'H' (0x48)
        // at the start becomes 0x5a.
        frame += static_cast<char>(payload[at] ^ mask[at % 4]);
    }
    return frame;
}

} // namespace livesharetest
