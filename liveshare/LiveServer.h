// The HTTP and WebSocket server of a share: the one page and the live channel under the token,
// a 404 for everything else, and the viewers the channel pushes each change to.
#pragma once

#include "ShareSettings.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;

namespace liveshare {

class RequestGate;

// Told the number of viewers each time it changes, on the server's thread.
using ViewerCountListener = std::function<void(std::size_t)>;

// Answers only GET and HEAD of /TOKEN/ (the page; a short "full" page while the share has
// settings.viewerCap viewers; before its first page has come, a short page that says it is being
// prepared and asks again by itself every few seconds) and a WebSocket upgrade of
// GET /TOKEN/channel; anything else, a plain GET of the channel's path included, gets the same 404
// with no detail, its path compared with the token's in constant time. Every answer carries
// Cache-Control: no-store, Referrer-Policy: no-referrer, X-Content-Type-Options: nosniff and a
// Content-Security-Policy, and closes its connection; nothing sent after a request on the same
// connection is read.
//
// A viewer's channel takes no message: frames and messages over settings.limits.viewerFrameBytes
// close it, data frames below it are dropped unread, and only the channel's control frames
// (ping, pong, close) are answered. Viewers are pinged every pingInterval and closed when two
// pings go unanswered, or when they leave more than viewerBacklogBytes beyond the largest
// message unread. Once connections stop ending for a while, the memory they held is given back
// to the system (a flood of them leaves the allocator holding it otherwise).
//
// Subclasses QAbstractHttpServer rather than QHttpServer: its route table would answer a page
// route's WebSocket upgrade with 200 and then 101 on one connection. Listens only through
// RequestGates (see there for the limits on heads, deadlines and accepts). Lives on one thread,
// the share's; nothing of it may be called from another.
class LiveServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    // Serves `content`, or, when there is none yet, says the page is being prepared until the
    // first publishPage.
    LiveServer(const std::string& token, const ShareSettings& settings,
               const std::optional<ShareContent>& content, ViewerCountListener viewerCount);
    ~LiveServer() override;
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // Listens on each of `addresses` at `port` (0: a free port, then the same one for the others).
    // The reason, naming the address, when one cannot be listened on; nothing listens then.
    std::optional<std::string> listenOn(const QList<QHostAddress>& addresses, quint16 port);
    // The port listened on; 0 before listenOn has succeeded.
    quint16 port() const;

    // Where the presenter stands now: sent to every viewer, and to each one that joins later.
    void publishPlace(const std::string& message);
    // A new page for new viewers, and `message` with its data for the open ones (none when
    // empty), then content.place.
    void publishPage(const ShareContent& content, const std::string& message);
    // Tells every viewer that sharing has ended and closes its channel, and stops listening;
    // from then on nothing is answered (a page request gets the 404) and nothing published.
    // `done` runs on this thread once the last viewer has gone, or
    // after limits.goodbyeTime, whichever comes first, and never before this returns.
    void end(std::function<void()> done);

    std::size_t viewerCount() const { return viewers_.size(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    enum class Target { Page, Channel, Nothing };
    Target targetOf(const QHttpServerRequest& request) const;
    void answer(const QHttpServerRequest& request, QTcpSocket* socket);
    void admitViewers();
    void admit(QWebSocket* viewer);
    void forget(QWebSocket* viewer);
    void send(QWebSocket* viewer, const QString& message);
    // `message`, of `bytes` bytes as UTF-8, to every viewer.
    void sendToEveryViewer(const QString& message, std::size_t bytes);
    void pingViewers();
    void finishEnding();
    void returnMemoryLater();

    using Clock = std::chrono::steady_clock;

    QByteArray pagePath_;
    QByteArray channelPath_;
    ShareSettings settings_{};
    // Whether there is a page to serve yet: a share may start before its first page is made.
    enum class PageState { BeingPrepared, Ready };
    PageState pageState_ = PageState::BeingPrepared;
    QByteArray page_;
    QByteArray policy_;
    QString place_; // empty until the first place: a viewer who joins before it waits for it
    std::size_t largestMessage_ = 0; // bytes, of any message sent so far
    ViewerCountListener viewerCount_{};
    std::vector<RequestGate*> gates_{}; // children
    // Every viewer, with when it last answered a ping (or joined). Children.
    std::unordered_map<QWebSocket*, Clock::time_point> viewers_;
    QTimer pingTimer_;
    QTimer goodbyeTimer_;
    QTimer memoryReturn_;
    // Sharing until end is called; then the goodbyes, and nothing more is answered or sent.
    enum class Phase { Sharing, Ending };
    Phase phase_ = Phase::Sharing;
    std::function<void()> ended_; // what end was told to run, until it has run
};

} // namespace liveshare
