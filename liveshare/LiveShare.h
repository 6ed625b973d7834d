// Share live: the walk-through served to viewers' browsers from the program itself, on a thread
// of its own, and every change of where the presenter stands pushed to them.
#pragma once

#include "ShareSettings.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace liveshare {

// Sharing could not start; the message says why ("cannot listen on 0.0.0.0 port 8484: The bound
// address is already in use").
class ShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A live share, or none. The server (LiveServer behind RequestGates) runs on a thread of its own,
// so neither viewers nor an attack on the port slow the program's own thread, and the program's
// threads only hand it messages. Every member may be called from any thread; calls that publish
// are sent in the order they are made (from one thread, or under one lock). While sharing, the
// process's soft limit of open files is raised to its hard limit (OpenFilesLimit).
class LiveShare {
public:
    LiveShare();
    // Stops sharing first.
    ~LiveShare();
    LiveShare(const LiveShare&) = delete;
    LiveShare& operator=(const LiveShare&) = delete;

    // Starts sharing `content` under a new token (newShareToken), listening as `settings` say,
    // and returns once the server listens. `viewerCount` is told the number of viewers each time
    // it changes, on the share's thread; stop waits for that thread, so it must take no lock a
    // caller of stop may hold (uiLock) and call nothing of this but viewerCount(). Throws
    // ShareError when the port cannot be listened on or the interface does not exist, and
    // std::system_error when no token can be made; nothing is shared then. Stops an earlier share
    // first.
    void start(const ShareSettings& settings, const ShareContent& content,
               std::function<void(std::size_t)> viewerCount);
    // The same, before the page is there (it may take seconds to make): until the first
    // publishPage, a viewer who asks for the page is told that it is being prepared, by a short
    // page that asks again by itself, and one who opens the channel is sent nothing yet.
    void start(const ShareSettings& settings, std::function<void(std::size_t)> viewerCount);
    // Tells every viewer that the presentation has ended, closes every connection and stops the
    // share's thread; waits for that, at most the goodbye time (ConnectionLimits::goodbyeTime)
    // and the thread's end. Nothing when not sharing.
    void stop();
    bool isSharing() const;

    // The links to the page ("http://192.168.1.5:8484/TOKEN/"; see shareLinks); none when not
    // sharing.
    std::vector<std::string> links() const;
    // The port listened on, 0 when not sharing.
    std::uint16_t port() const;
    std::size_t viewerCount() const { return viewers_.load(); }

    // Where the presenter stands now (pageexport::placeMessage): pushed to every viewer, and
    // given to each one that joins later. Never waits for the network. Nothing when not sharing.
    void publishPlace(const std::string& message);
    // New content after the files were read again: the page new viewers get, and `message`
    // (pageexport::pageDataMessage) with its data for the open pages, then content.place; or a
    // share's first page, which no viewer has had before, with no message (empty). Never waits
    // for the network: the content is handed over, not copied. Nothing when not sharing.
    void publishPage(ShareContent content, std::string message);

private:
    class Session;
    void startWith(const ShareSettings& settings, const std::optional<ShareContent>& content,
                   std::function<void(std::size_t)> viewerCount);

    // Guards session_, not what it serves; its place among the locks: docs/ARCHITECTURE.md,
    // "Threads and locks".
    mutable std::mutex mutex_;
    std::unique_ptr<Session> session_;
    std::atomic<std::size_t> viewers_{0};
};

} // namespace liveshare
