// The gate before the HTTP server: heads counted, deadlines kept, accepts paused and resumed.
#include "RequestGate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace liveshare {

namespace {

constexpr std::chrono::milliseconds firstAcceptPause{50};
constexpr std::chrono::milliseconds longestAcceptPause{1000};

// What Qt's request reader passes over before the request line.
bool isLeadingBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\v';
}

// Whether `bytes` hold a whole head: a request line and headers up to the blank line that ends
// them. Only line ends are looked at; what the head says is for the HTTP server to read.
bool holdsWholeHead(QByteArrayView bytes) {
    const auto first = std::find_if_not(bytes.begin(), bytes.end(), isLeadingBlank);
    const QByteArrayView rest = bytes.sliced(first - bytes.begin());
    return rest.contains(QByteArrayView("\n\n")) || rest.contains(QByteArrayView("\n\r\n"));
}

} // namespace

// A waiting connection's deadline, a child of its socket: it aborts the socket when it runs
// out, starts again at every write of the answer, and is counted by its gate while it lives.
class RequestDeadline : public QObject {
public:
    RequestDeadline(QTcpSocket& socket, RequestGate& gate, std::chrono::milliseconds time)
        : QObject(&socket), socket_(socket), gate_(gate) {
        gate_.waiting_.insert(this);
        timer_.setSingleShot(true);
        timer_.setInterval(time);
        connect(&timer_, &QTimer::timeout, this, &RequestDeadline::cut);
        connect(&socket_, &QTcpSocket::bytesWritten, this, &RequestDeadline::restart);
        timer_.start();
    }
    ~RequestDeadline() override {
        gate_.waiting_.erase(this);
        Q_EMIT gate_.connectionEnded();
    }
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    bool joins(const QHostAddress& peer, quint16 peerPort, quint16 localPort) const {
        return socket_.peerPort() == peerPort && socket_.localPort() == localPort &&
               socket_.peerAddress() == peer;
    }

private:
    void restart() { timer_.start(); }

    // Resets the connection rather than closing it: what the kernel still holds of an answer
    // nobody takes is dropped at once instead of waiting for the reader.
    void cut() {
        const linger reset{1, 0};
        // Should the option not take, the abort still ends the connection, only less abruptly.
        static_cast<void>(setsockopt(static_cast<int>(socket_.socketDescriptor()), SOL_SOCKET,
                                     SO_LINGER, &reset, sizeof reset));
        socket_.abort();
    }

    QTcpSocket& socket_;
    RequestGate& gate_;
    QTimer timer_;
};

RequestGate::RequestGate(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits), acceptPause_(firstAcceptPause) {
    acceptResume_.setSingleShot(true);
    connect(&acceptResume_, &QTimer::timeout, this, [this] {
        if (acceptNotifier_) {
            acceptNotifier_->setEnabled(true);
        }
    });
}

RequestGate::~RequestGate() {
    // The sockets go first, while the set their deadlines leave is still here.
    qDeleteAll(findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly));
}

void RequestGate::releaseViewer(const QHostAddress& peer, quint16 peerPort, quint16 localPort) {
    const auto found =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const RequestDeadline* deadline) {
            return deadline->joins(peer, peerPort, localPort);
        });
    if (found != waiting_.end()) {
        delete *found;
    }
}

bool RequestGate::listenOn(const QHostAddress& address, quint16 port) {
    // Room in the kernel's queue for a whole lecture hall joining at once: past it, a joining
    // viewer's connection waits a second or more for its first retry.
    constexpr int joiningAtOnce = 4096;
    setListenBacklogSize(joiningAtOnce);
    if (!listen(address, port)) {
        return false;
    }
    QTcpServer::pauseAccepting();
    acceptNotifier_ = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &RequestGate::acceptWaiting);
    return true;
}

void RequestGate::stopListening() {
    acceptResume_.stop();
    acceptNotifier_.reset();
    close();
}

QTcpSocket* RequestGate::nextPendingConnection() {
    QTcpSocket* socket = QTcpServer::nextPendingConnection();
    // Taking a connection turns Qt's accepting back on; the gate accepts for itself.
    QTcpServer::pauseAccepting();
    return socket;
}

void RequestGate::acceptWaiting() {
    // A bounded number a turn, so a flood cannot hold the thread from the connections it has.
    constexpr int acceptsPerTurn = 64;
    for (int accepted = 0; accepted < acceptsPerTurn; ++accepted) {
        const int descriptor = ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            acceptPause_ = firstAcceptPause;
            admit(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) {
            continue; // that connection is gone; the next may be there
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // No descriptor (or no memory) for it now: the queue stays readable, so watching
            // it again at once would spin.
            pauseAfterFailedAccept();
        }
        return;
    }
}

void RequestGate::incomingConnection(qintptr descriptor) {
    admit(static_cast<int>(descriptor));
}

void RequestGate::admit(int descriptor) {
    if (waiting_.size() >= limits_.waitingConnections) {
        ::close(descriptor);
        return;
    }
    auto* socket = new QTcpSocket(this);
    // Unbuffered: a write goes to the kernel at once when nothing waits before it, so a message
    // to a thousand viewers costs a thousand writes, and no write notifier is turned on and off
    // for each (which costs in proportion to every socket the event loop watches).
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // Two heads' worth: enough to see a head whole, and no more of a body no page needs.
    const std::size_t bufferBytes = 2 * limits_.headerBytes;
    socket->setReadBufferSize(static_cast<qint64>(bufferBytes));
    // A step's message is small and must not wait for the last one's acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    new RequestDeadline(*socket, *this, limits_.requestDeadline);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspectHead(socket); });
    // Through a call of this file's own rather than Qt's template for a connected member
    // function, which another file may supply: this runs while no descriptor is left, where only
    // this file is built to cope (see CMakeLists.txt).
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    if (socket->bytesAvailable() > 0) {
        inspectHead(socket);
    }
}

void RequestGate::inspectHead(QTcpSocket* socket) {
    const auto limit = static_cast<qint64>(limits_.headerBytes);
    const QByteArray seen = socket->peek(limit);
    if (holdsWholeHead(seen)) {
        handOver(socket);
        return;
    }
    if (seen.size() >= limit) {
        socket->abort();
    }
}

void RequestGate::handOver(QTcpSocket* socket) {
    // From here the HTTP server reads the socket and decides when it goes.
    disconnect(socket, nullptr, this, nullptr);
    addPendingConnection(socket);
    // The head is in the socket's buffer already, so no readyRead would tell the server of it.
    QMetaObject::invokeMethod(
        socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
}

void RequestGate::pauseAfterFailedAccept() {
    // The descriptor that was missing may be free again soon.
    acceptNotifier_->setEnabled(false);
    acceptResume_.start(acceptPause_);
    acceptPause_ = std::min(acceptPause_ * 2, longestAcceptPause);
}

} // namespace liveshare
