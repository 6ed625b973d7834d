// A share's thread, its server on it, and the hand-off of every call to that thread.
#include "LiveShare.h"

#include "LiveServer.h"
#include "OpenFilesLimit.h"
#include "ShareAddresses.h"
#include "ShareToken.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <optional>
#include <utility>
#include <variant>

namespace liveshare {

// One share from start to stop: the raised open-files limit, the token, the thread and the
// server on it. Made and destroyed under LiveShare's mutex.
class LiveShare::Session {
public:
    Session(const ShareSettings& settings, const ShareContent& content,
            std::function<void(std::size_t)> viewerCount) {
        auto addresses = listenAddresses(settings.interface);
        if (const auto* reason = std::get_if<std::string>(&addresses)) {
            throw ShareError(*reason);
        }
        const QList<QHostAddress> listening = std::get<QList<QHostAddress>>(addresses);
        token_ = newShareToken();
        thread_.setObjectName(QStringLiteral("live share"));
        thread_.start();
        // The server is made on its thread, so its sockets and timers belong there.
        host_ = new QObject;
        host_->moveToThread(&thread_);
        std::optional<std::string> failure;
        QMetaObject::invokeMethod(
            host_,
            [&] {
                server_ = new LiveServer(token_, settings, content, std::move(viewerCount));
                server_->setParent(host_);
                failure = server_->listenOn(listening, settings.port);
                port_ = server_->port();
            },
            Qt::BlockingQueuedConnection);
        if (failure) {
            endThread();
            throw ShareError(*failure);
        }
        links_ = shareLinks(listening, port_, token_);
    }

    ~Session() {
        LiveServer* server = server_;
        QObject* host = host_;
        QMetaObject::invokeMethod(
            host_,
            [server, host] {
                server->end([host] {
                    host->deleteLater();
                    QThread::currentThread()->quit();
                });
            },
            Qt::QueuedConnection);
        thread_.wait();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::vector<std::string>& links() const { return links_; }
    std::uint16_t port() const { return port_; }

    void publishPlace(const std::string& message) {
        LiveServer* server = server_;
        QMetaObject::invokeMethod(
            server_, [server, message] { server->publishPlace(message); }, Qt::QueuedConnection);
    }

    void publishPage(const ShareContent& content, const std::string& message) {
        LiveServer* server = server_;
        QMetaObject::invokeMethod(
            server_, [server, content, message] { server->publishPage(content, message); },
            Qt::QueuedConnection);
    }

private:
    // After a failed start: the host (and the server with it) go with the thread.
    void endThread() {
        QObject* host = host_;
        QMetaObject::invokeMethod(
            host_,
            [host] {
                delete host;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        thread_.wait();
    }

    OpenFilesLimit openFiles_;
    std::string token_;
    QThread thread_;
    QObject* host_ = nullptr;      // lives on thread_, and the server with it
    LiveServer* server_ = nullptr; // a child of host_
    std::uint16_t port_ = 0;
    std::vector<std::string> links_{};
};

LiveShare::LiveShare() = default;

LiveShare::~LiveShare() {
    stop();
}

void LiveShare::start(const ShareSettings& settings, const ShareContent& content,
                      std::function<void(std::size_t)> viewerCount) {
    stop();
    const std::lock_guard<std::mutex> lock(mutex_);
    viewers_ = 0;
    session_ = std::make_unique<Session>(
        settings, content, [this, viewerCount = std::move(viewerCount)](std::size_t count) {
            viewers_ = count;
            if (viewerCount) {
                viewerCount(count);
            }
        });
}

void LiveShare::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    session_.reset();
    viewers_ = 0;
}

bool LiveShare::isSharing() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return session_ != nullptr;
}

std::vector<std::string> LiveShare::links() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return session_ ? session_->links() : std::vector<std::string>{};
}

std::uint16_t LiveShare::port() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return session_ ? session_->port() : 0;
}

void LiveShare::publishPlace(const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (session_) {
        session_->publishPlace(message);
    }
}

void LiveShare::publishPage(const ShareContent& content, const std::string& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (session_) {
        session_->publishPage(content, message);
    }
}

} // namespace liveshare
