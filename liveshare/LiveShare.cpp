// A share's thread, its server on it, and the hand-off of every call to that thread.
#include "LiveShare.h"

#include "LiveServer.h"
#include "OpenFilesLimit.h"
#include "ShareAddresses.h"
#include "ShareToken.h"
#include "ThreadInbox.h"

#include <QThread>

#include <condition_variable>
#include <optional>
#include <utility>
#include <variant>

namespace liveshare {

// One share from start to stop: the raised open-files limit, the token, the thread and the
// server on it. Made and destroyed under LiveShare's mutex.
class LiveShare::Session {
public:
    Session(const ShareSettings& settings, const std::optional<ShareContent>& content,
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
        inbox_ = new ThreadInbox;
        inbox_->moveToThread(&thread_);
        std::optional<std::string> failure;
        inbox_->postAndWait([&] {
            server_ = new LiveServer(token_, settings, content, std::move(viewerCount));
            server_->setParent(inbox_);
            failure = server_->listenOn(listening, settings.port);
            port_ = server_->port();
        });
        if (failure) {
            inbox_->post([this] { endThread(); });
            waitForTheThread();
            throw ShareError(*failure);
        }
        links_ = shareLinks(listening, port_, token_);
    }

    ~Session() {
        inbox_->post([this] { server_->end([this] { endThread(); }); });
        waitForTheThread();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::vector<std::string>& links() const { return links_; }
    std::uint16_t port() const { return port_; }

    void publishPlace(const std::string& message) {
        LiveServer* server = server_;
        inbox_->post([server, message] { server->publishPlace(message); });
    }

    void publishPage(ShareContent content, std::string message) {
        LiveServer* server = server_;
        inbox_->post([server, content = std::move(content), message = std::move(message)] {
            server->publishPage(content, message);
        });
    }

private:
    // On the share's thread, last: says it is done, so the waiting thread may go on, then lets
    // the inbox and the server go with the thread.
    void endThread() {
        ThreadInbox* inbox = inbox_;
        {
            // Told under the lock: once the waiting thread has it, this thread is done with
            // everything it shares.
            const std::lock_guard<std::mutex> lock(endMutex_);
            ended_ = true;
            endedChanged_.notify_all();
        }
        inbox->deleteLater();
        QThread::currentThread()->quit();
    }

    // Waits for endThread, whose lock orders everything the share's thread did before it for a
    // thread checker too (QThread::wait does not show it one), then for the thread's end.
    void waitForTheThread() {
        {
            std::unique_lock<std::mutex> lock(endMutex_);
            endedChanged_.wait(lock, [this] { return ended_; });
        }
        thread_.wait();
    }

    OpenFilesLimit openFiles_;
    std::string token_;
    QThread thread_;
    ThreadInbox* inbox_ = nullptr; // lives on thread_, and the server with it
    LiveServer* server_ = nullptr; // a child of inbox_
    std::uint16_t port_ = 0;
    std::vector<std::string> links_{};
    std::mutex endMutex_; // guards ended_; see docs/ARCHITECTURE.md, "Threads and locks"
    std::condition_variable endedChanged_;
    bool ended_ = false; // the share's thread is done with everything but its own end
};

LiveShare::LiveShare() = default;

LiveShare::~LiveShare() {
    stop();
}

void LiveShare::start(const ShareSettings& settings, const ShareContent& content,
                      std::function<void(std::size_t)> viewerCount) {
    startWith(settings, content, std::move(viewerCount));
}

void LiveShare::start(const ShareSettings& settings, std::function<void(std::size_t)> viewerCount) {
    startWith(settings, std::nullopt, std::move(viewerCount));
}

void LiveShare::startWith(const ShareSettings& settings, const std::optional<ShareContent>& content,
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

void LiveShare::publishPage(ShareContent content, std::string message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (session_) {
        session_->publishPage(std::move(content), std::move(message));
    }
}

} // namespace liveshare
