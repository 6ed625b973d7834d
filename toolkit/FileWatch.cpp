// The file watch: QFileSystemWatcher on the files and their folders, a quiet timer, and a look at
// each file's identity and times to tell a real change from activity beside it.
#include "FileWatch.h"

#include "ActionGuard.h"
#include "StringConversion.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>

namespace toolkit {

namespace {

// What a name leads to now: nothing for a file that is not there.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{};

    bool operator==(const FileState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               statusChanged.tv_sec == other.statusChanged.tv_sec &&
               statusChanged.tv_nsec == other.statusChanged.tv_nsec;
    }
};

std::optional<FileState> stateOf(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

} // namespace

class FileWatch::Watcher : public QObject {
public:
    Watcher(std::chrono::milliseconds quiet, std::function<void()> changed)
        : changed_(std::move(changed)) {
        timer_.setSingleShot(true);
        timer_.setInterval(static_cast<int>(quiet.count()));
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Watcher::noticeActivity);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &Watcher::noticeActivity);
        connect(&timer_, &QTimer::timeout, this, &Watcher::lookAgain);
    }

    void watch(const std::vector<std::string>& files) {
        stop();
        for (const std::string& file : files) {
            states_.emplace_back(file, stateOf(file));
        }
        followNames();
    }

    void stop() {
        timer_.stop();
        states_.clear();
        if (const QStringList watched = watcher_.files() + watcher_.directories();
            !watched.isEmpty()) {
            watcher_.removePaths(watched);
        }
    }

    bool isWatching() const { return !states_.empty(); }

private:
    // Every event starts the quiet time afresh: an editor's save is often several writes.
    void noticeActivity() {
        if (isWatching()) {
            timer_.start();
        }
    }

    // A file replaced by a rename, or deleted, drops out of the watcher; its folder's watch sees
    // it come back. So after every look each file that is there is watched again.
    void followNames() {
        std::set<QString> wanted;
        for (const auto& [file, state] : states_) {
            const QString name = toQString(file);
            wanted.insert(QFileInfo(name).absolutePath());
            if (state) {
                wanted.insert(name);
            }
        }
        const QStringList watched = watcher_.files() + watcher_.directories();
        QStringList missing;
        for (const QString& path : wanted) {
            if (!watched.contains(path)) {
                missing.append(path);
            }
        }
        if (!missing.isEmpty()) {
            // A path that cannot be watched (no such folder, no inotify watches left) is simply
            // not; nothing to report, as the file itself is read as usual.
            static_cast<void>(watcher_.addPaths(missing));
        }
    }

    void lookAgain() {
        bool anyChanged = false;
        for (auto& [file, state] : states_) {
            const std::optional<FileState> now = stateOf(file);
            if (now != state) {
                state = now;
                anyChanged = true;
            }
        }
        followNames();
        if (anyChanged) {
            runGuarded("the reload on save", changed_);
        }
    }

    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer timer_;
    std::vector<std::pair<std::string, std::optional<FileState>>> states_;
};

FileWatch::FileWatch(std::chrono::milliseconds quiet, std::function<void()> changed)
    : watcher_(std::make_unique<Watcher>(quiet, std::move(changed))) {}

FileWatch::~FileWatch() = default;

void FileWatch::watch(const std::vector<std::string>& files) {
    watcher_->watch(files);
}

void FileWatch::stop() {
    watcher_->stop();
}

} // namespace toolkit
