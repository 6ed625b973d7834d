// Answering a share's requests and keeping its viewers.
#include "LiveServer.h"

#include "RequestGate.h"
#include "ShareToken.h"

#include "export/LiveMessages.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <malloc.h>

#include <utility>

namespace liveshare {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

// What every answer that is not the page carries as its policy: nothing may run or load.
constexpr const char* closedPolicy = "default-src 'none'; base-uri 'none'; form-action 'none'";

constexpr const char* notFoundBody = "Not found\n";

// How long no connection may end before the memory the ended ones held is given back.
constexpr std::chrono::seconds memoryReturnQuiet{2};

// The short page a viewer gets when the share has all the viewers it takes.
constexpr const char* fullPage =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Full</title>\n</head>\n<body>\n"
    "<p>This live walk-through has as many viewers as it can take. Try again in a while.</p>\n"
    "</body>\n</html>\n";

// How many seconds a viewer who came before the first page waits to ask again: the page is
// made in well under a second for a lecture's files, in seconds for a procedure of a million
// lines.
constexpr const char* preparingRetrySeconds = "2";

// What that viewer gets meanwhile: a short page that asks again by itself (a refresh, which the
// closed policy allows, as it runs nothing), and so turns into the walk-through once it is there.
// Its refresh's time goes between the two parts.
constexpr const char* preparingPageStart =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta http-equiv=\"refresh\" content=\"";
constexpr const char* preparingPageEnd =
    "\">\n<title>Being prepared</title>\n</head>\n<body>\n"
    "<p>The presenter's walk-through is being prepared. This page opens it by itself once it is "
    "ready.</p>\n"
    "</body>\n</html>\n";

// Whether Qt's HTTP server takes `request` for a WebSocket upgrade and hands it to its WebSocket
// server once handleRequest says yes: exactly its own test (a "Connection" naming "upgrade" and
// an "Upgrade" of "websocket"), so that no answer is ever written to a connection Qt then
// upgrades, and none is left unanswered because Qt did not.
bool isWebSocketUpgrade(const QHttpServerRequest& request) {
    return request.value("connection").toLower().contains("upgrade") &&
           request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

bool isGetOrHead(const QHttpServerRequest& request) {
    return request.method() == Method::Get || request.method() == Method::Head;
}

// Nothing more is read from a connection once its request is answered: a request sent after it
// (pipelined, or a second head with no limit on it) is never parsed.
void stopReading(QTcpSocket* socket, QObject* server) {
    QObject::disconnect(socket, &QTcpSocket::readyRead, server, nullptr);
}

struct Answer {
    Status status = Status::NotFound;
    const char* contentType = nullptr;
    const QByteArray& body;
    const QByteArray& policy;
    const char* retryAfter = nullptr; // seconds, for an answer that says to ask again
};

void write(QHttpServerResponder& responder, const Answer& answer, bool withBody) {
    responder.writeStatusLine(answer.status);
    responder.writeHeader("Content-Type", answer.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy", answer.policy);
    if (answer.retryAfter != nullptr) {
        responder.writeHeader("Retry-After", answer.retryAfter);
    }
    responder.writeHeader("Connection", "close");
    // The blank line after the headers, then the body unless the request was a HEAD.
    responder.writeBody(answer.body.constData(), withBody ? answer.body.size() : 0);
}

QByteArray bytesOf(const std::string& text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString textOf(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LiveServer::LiveServer(const std::string& token, const ShareSettings& settings,
                       const std::optional<ShareContent>& content, ViewerCountListener viewerCount)
    : pagePath_(bytesOf("/" + token + "/")), channelPath_(bytesOf("/" + token + "/channel")),
      settings_(settings), viewerCount_(std::move(viewerCount)) {
    if (content) {
        pageState_ = PageState::Ready;
        page_ = bytesOf(content->page);
        policy_ = bytesOf(content->policy);
        place_ = textOf(content->place);
    }
    // Qt's HTTP server warns on standard error of every upgrade it is not let take, which anyone
    // who reaches the port could make it write without end.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver*.warning=false"));
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &LiveServer::admitViewers);
    pingTimer_.setInterval(settings_.limits.pingInterval);
    connect(&pingTimer_, &QTimer::timeout, this, &LiveServer::pingViewers);
    pingTimer_.start();
    goodbyeTimer_.setSingleShot(true);
    connect(&goodbyeTimer_, &QTimer::timeout, this, &LiveServer::finishEnding);
    memoryReturn_.setSingleShot(true);
    memoryReturn_.setInterval(memoryReturnQuiet);
    // The allocator keeps what a burst of connections freed for the next one; given back, the
    // share costs after an attack what it cost before.
    connect(&memoryReturn_, &QTimer::timeout, this, [] { malloc_trim(0); });
}

void LiveServer::returnMemoryLater() {
    memoryReturn_.start();
}

LiveServer::~LiveServer() {
    // The viewers' sockets are the gates' children; the viewers go first, while they still have
    // them.
    for (const auto& [viewer, heard] : viewers_) {
        disconnect(viewer, nullptr, this, nullptr);
        delete viewer;
    }
    viewers_.clear();
    for (RequestGate* gate : gates_) {
        disconnect(gate, nullptr, this, nullptr);
        delete gate;
    }
}

std::optional<std::string> LiveServer::listenOn(const QList<QHostAddress>& addresses,
                                                quint16 port) {
    for (const QHostAddress& address : addresses) {
        auto* gate = new RequestGate(settings_.limits, this);
        if (!gate->listenOn(address, port)) {
            const std::string reason = "cannot listen on " + address.toString().toStdString() +
                                       " port " + std::to_string(port) + ": " +
                                       gate->errorString().toStdString();
            delete gate;
            for (RequestGate* listening : gates_) {
                delete listening;
            }
            gates_.clear();
            return reason;
        }
        port = gate->serverPort();
        connect(gate, &RequestGate::connectionEnded, this, &LiveServer::returnMemoryLater);
        gates_.push_back(gate);
        bind(gate);
    }
    return std::nullopt;
}

quint16 LiveServer::port() const {
    return gates_.empty() ? 0 : gates_.front()->serverPort();
}

LiveServer::Target LiveServer::targetOf(const QHttpServerRequest& request) const {
    const QUrl url = request.url();
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    // Both comparisons are made, whatever the first finds, so the time says nothing either.
    const bool page = sameInConstantTime(viewOf(path), viewOf(pagePath_));
    const bool channel = sameInConstantTime(viewOf(path), viewOf(channelPath_));
    if (url.hasQuery() || url.hasFragment()) {
        return Target::Nothing;
    }
    if (page) {
        return Target::Page;
    }
    return channel ? Target::Channel : Target::Nothing;
}

bool LiveServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (isWebSocketUpgrade(request)) {
        // Qt upgrades the connection when this says yes and calls missingHandler otherwise.
        return phase_ == Phase::Sharing && request.method() == Method::Get &&
               targetOf(request) == Target::Channel;
    }
    answer(request, socket);
    return true;
}

void LiveServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    answer(request, socket);
}

void LiveServer::answer(const QHttpServerRequest& request, QTcpSocket* socket) {
    stopReading(socket, this);
    static const QByteArray notFound(notFoundBody);
    static const QByteArray full(fullPage);
    static const QByteArray closed(closedPolicy);
    static const QByteArray preparing =
        QByteArray(preparingPageStart) + preparingRetrySeconds + preparingPageEnd;
    const bool page = !isWebSocketUpgrade(request) && isGetOrHead(request) &&
                      targetOf(request) == Target::Page && phase_ == Phase::Sharing;
    const bool isFull = viewers_.size() >= settings_.viewerCap;
    const bool isPrepared = pageState_ == PageState::Ready;
    const Answer notFoundAnswer{Status::NotFound, "text/plain; charset=utf-8", notFound, closed};
    const Answer fullAnswer{Status::ServiceUnavailable, "text/html; charset=utf-8", full, closed};
    const Answer preparingAnswer{Status::ServiceUnavailable, "text/html; charset=utf-8", preparing,
                                 closed, preparingRetrySeconds};
    const Answer pageAnswer{Status::Ok, "text/html; charset=utf-8", page_, policy_};
    const Answer& chosen = !page        ? notFoundAnswer
                           : isFull     ? fullAnswer
                           : isPrepared ? pageAnswer
                                        : preparingAnswer;
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, chosen, request.method() != Method::Head);
    socket->disconnectFromHost();
}

void LiveServer::admitViewers() {
    while (hasPendingWebSocketConnections()) {
        admit(nextPendingWebSocketConnection().release());
    }
}

void LiveServer::admit(QWebSocket* viewer) {
    viewer->setParent(this);
    for (RequestGate* gate : gates_) {
        gate->releaseViewer(viewer->peerAddress(), viewer->peerPort(), viewer->localPort());
    }
    viewer->setMaxAllowedIncomingFrameSize(settings_.limits.viewerFrameBytes);
    viewer->setMaxAllowedIncomingMessageSize(settings_.limits.viewerFrameBytes);
    connect(viewer, &QWebSocket::disconnected, this, [this, viewer] { forget(viewer); });
    if (phase_ != Phase::Sharing || viewers_.size() >= settings_.viewerCap) {
        // Not a viewer: told why, and gone once its channel has closed.
        viewer->sendTextMessage(textOf(phase_ != Phase::Sharing ? pageexport::endedMessage()
                                                                : pageexport::fullMessage()));
        viewer->close(QWebSocketProtocol::CloseCodeNormal);
        return;
    }
    viewers_.emplace(viewer, Clock::now());
    connect(viewer, &QWebSocket::pong, this, [this, viewer] {
        if (const auto found = viewers_.find(viewer); found != viewers_.end()) {
            found->second = Clock::now();
        }
    });
    // One who joins before the first page has nothing to follow yet; the first place comes with
    // that page.
    if (!place_.isEmpty()) {
        send(viewer, place_);
    }
    viewerCount_(viewers_.size());
}

void LiveServer::forget(QWebSocket* viewer) {
    viewer->deleteLater();
    returnMemoryLater();
    if (viewers_.erase(viewer) == 0) {
        return;
    }
    viewerCount_(viewers_.size());
    if (phase_ == Phase::Ending && viewers_.empty()) {
        finishEnding();
    }
}

void LiveServer::send(QWebSocket* viewer, const QString& message) {
    // A viewer that has left this much unread is not reading: it would hold the program's
    // memory for every message to come.
    const std::size_t allowed = settings_.limits.viewerBacklogBytes + largestMessage_;
    const auto backlog = static_cast<qint64>(allowed);
    if (viewer->bytesToWrite() > backlog) {
        viewer->abort();
        return;
    }
    viewer->sendTextMessage(message);
}

void LiveServer::publishPlace(const std::string& message) {
    if (phase_ != Phase::Sharing) {
        return;
    }
    place_ = textOf(message);
    sendToEveryViewer(place_, message.size());
}

void LiveServer::publishPage(const ShareContent& content, const std::string& message) {
    if (phase_ != Phase::Sharing) {
        return;
    }
    pageState_ = PageState::Ready;
    page_ = bytesOf(content.page);
    policy_ = bytesOf(content.policy);
    if (!message.empty()) {
        sendToEveryViewer(textOf(message), message.size());
    }
    publishPlace(content.place);
}

void LiveServer::sendToEveryViewer(const QString& message, std::size_t bytes) {
    largestMessage_ = std::max(largestMessage_, bytes);
    // The viewers may change while sending (one found not reading goes), so a copy is walked.
    std::vector<QWebSocket*> receivers;
    receivers.reserve(viewers_.size());
    for (const auto& [viewer, heard] : viewers_) {
        receivers.push_back(viewer);
    }
    for (QWebSocket* viewer : receivers) {
        send(viewer, message);
    }
}

void LiveServer::pingViewers() {
    // Two pings unanswered, and a little room for a busy viewer.
    const auto silence = 2 * settings_.limits.pingInterval + settings_.limits.pingInterval / 2;
    const Clock::time_point now = Clock::now();
    std::vector<QWebSocket*> gone;
    for (const auto& [viewer, heard] : viewers_) {
        if (now - heard > silence) {
            gone.push_back(viewer);
        } else {
            viewer->ping();
        }
    }
    for (QWebSocket* viewer : gone) {
        viewer->abort();
    }
}

void LiveServer::end(std::function<void()> done) {
    if (phase_ != Phase::Sharing) {
        return;
    }
    phase_ = Phase::Ending;
    ended_ = std::move(done);
    pingTimer_.stop();
    for (RequestGate* gate : gates_) {
        gate->stopListening();
    }
    const QString goodbye = textOf(pageexport::endedMessage());
    std::vector<QWebSocket*> leaving;
    for (const auto& [viewer, heard] : viewers_) {
        leaving.push_back(viewer);
    }
    for (QWebSocket* viewer : leaving) {
        viewer->sendTextMessage(goodbye);
        viewer->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("sharing ended"));
    }
    goodbyeTimer_.start(settings_.limits.goodbyeTime);
    if (viewers_.empty()) {
        // Later, as promised: the caller may not expect `done` inside this call.
        QMetaObject::invokeMethod(this, &LiveServer::finishEnding, Qt::QueuedConnection);
    }
}

void LiveServer::finishEnding() {
    if (!ended_) {
        return;
    }
    goodbyeTimer_.stop();
    std::function<void()> done = std::move(ended_);
    ended_ = nullptr;
    done();
}

} // namespace liveshare
