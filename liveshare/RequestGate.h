// The listening socket of a share: it holds each new connection back until its request's head
// has come whole and within bounds, and only then hands it to the HTTP server.
#pragma once

#include "ShareSettings.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_set>

class QTcpSocket;

namespace liveshare {

class RequestDeadline;

// The QTcpServer a LiveServer is bound to (QAbstractHttpServer::bind). Qt's HTTP server reads
// request heads of any size and waits for them forever, so every connection first waits here:
//  - its request line and headers, up to the blank line that ends them (the same ends Qt's reader
//    takes: "\n\n" or "\n\r\n", after any blank lines before the request line), must come within
//    limits.headerBytes, or the connection is closed unanswered;
//  - it has limits.requestDeadline from its accept to its request in whole, and then as long
//    again between two writes of its answer; a channel's deadline ends when it becomes a viewer
//    (releaseViewer). A connection past its deadline is aborted.
//  - at most limits.waitingConnections wait at once; the next are closed at once.
//  - a failed accept (no descriptor left, say) pauses accepting, and accepting resumes after a
//    pause that doubles from 50 ms up to 1 s while accepts keep failing, so the loop never spins
//    on a listening socket that stays readable, nor stops for good. The gate accepts for itself:
//    QTcpServer keeps the first error its socket engine had (the "try again" of a drained
//    queue, say) and takes every later one for it, so a missing descriptor would have its accept
//    loop spin.
// Every connection's socket is a child of the gate, whoever reads it later; each reads at most
// two head's lengths ahead (its read buffer), so a request's body, which no page takes, stalls
// against the deadline instead of filling memory. Works on the thread it was made on.
class RequestGate : public QTcpServer {
    Q_OBJECT

public:
    explicit RequestGate(const ConnectionLimits& limits, QObject* parent = nullptr);
    ~RequestGate() override;
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Listens on `address` at `port` (0: any free one). False, with errorString() saying why,
    // when it cannot.
    bool listenOn(const QHostAddress& address, quint16 port);
    // Stops listening; the connections accepted stay.
    void stopListening();
    // The next connection whose head has come whole, for the HTTP server; Qt's own accepting
    // stays off.
    QTcpSocket* nextPendingConnection() override;

    // The connection between these ends has become a viewer's channel, which keeps no deadline.
    // Nothing when no waiting connection of this gate has those ends. Linear in the waiting ones.
    void releaseViewer(const QHostAddress& peer, quint16 peerPort, quint16 localPort);

Q_SIGNALS:
    // A connection accepted here has ended (or become a viewer's channel).
    void connectionEnded();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class RequestDeadline;
    void acceptWaiting();
    void admit(int descriptor);
    void inspectHead(QTcpSocket* socket);
    void handOver(QTcpSocket* socket);
    void pauseAfterFailedAccept();

    ConnectionLimits limits_;
    std::unordered_set<RequestDeadline*> waiting_;
    std::chrono::milliseconds acceptPause_;
    std::unique_ptr<QSocketNotifier> acceptNotifier_; // while listening
    QTimer acceptResume_;
};

} // namespace liveshare
