// A share on the loopback for the tests, its token and port, and viewers that join it through
// Qt's own WebSocket client.
#pragma once

#include "liveshare/LiveShare.h"

#include <QJsonObject>
#include <QString>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace livesharetest {

// A viewer's channel, and every message it has had, in order.
class Viewer {
public:
    explicit Viewer(const std::string& url);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Waits for the channel to open (5 s at most).
    bool waitUntilOpen();
    // Waits until at least `count` messages have come (5 s at most).
    bool waitForMessages(std::size_t count);
    // Waits until the channel is closed (5 s at most).
    bool waitUntilClosed();
    const std::vector<QJsonObject>& messages() const { return messages_; }
    // The types of the messages, in order: "place", "page", ...
    std::vector<std::string> types() const;
    QWebSocket& socket() { return socket_; }

private:
    QWebSocket socket_;
    std::vector<QJsonObject> messages_;
};

// Starts a share on 127.0.0.1 at a free port with a small page, short deadlines and a long
// ping interval, and stops it at the end.
class ShareFixture : public testing::Test {
protected:
    static liveshare::ShareSettings testSettings();
    void SetUp() override;
    void TearDown() override;
    // Starts (again) with `settings`; the token and port follow.
    void startSharing(const liveshare::ShareSettings& settings);
    // The same, with no page yet, as a share starts while its first page is made.
    void startBeforeThePage(const liveshare::ShareSettings& settings);

    std::string pageUrl() const;
    std::string channelUrl() const;
    // "GET /TOKEN/ HTTP/1.1" with a Host and the blank line: the one request that gets the page.
    std::string pageRequest(std::string_view method = "GET") const;
    // A WebSocket upgrade of `path`, as a browser sends it.
    std::string upgradeRequest(std::string_view path) const;

    static const std::string page;
    static const std::string policy;

    liveshare::LiveShare share;
    std::string token;
    std::uint16_t port = 0;
    std::atomic<std::size_t> lastViewerCount{0};

private:
    // The token and port of the share's one link.
    void readTheLink();
};

// A client's frame (masked, as a client's must be) with `opcode` and `payload`.
std::string clientFrame(int opcode, std::string_view payload, bool final = true);

} // namespace livesharetest
