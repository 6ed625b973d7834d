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

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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

// A folder at the name counts as no file: the files made in it are no change of the file that
// stood there, and a watch on it would see every one of them.
std::optional<FileState> stateOf(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// One watched file: what its name led to at the last reload (or when the watch began), and at
// the last look.
struct WatchedFile {
    std::string name;
    std::optional<FileState> reported;
    std::optional<FileState> seen;
};

} // namespace

class FileWatch::Watcher : public QObject {
public:
    Watcher(std::chrono::milliseconds quiet, Changed changed) : changed_(std::move(changed)) {
        timer_.setSingleShot(true);
        timer_.setInterval(static_cast<int>(quiet.count()));
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Watcher::noticeFileEvent);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
                &Watcher::noticeFolderEvent);
        connect(&timer_, &QTimer::timeout, this, &Watcher::lookAgain);
    }

    void watch(const std::vector<std::string>& files) {
        std::vector<WatchedFile> watched;
        watched.reserve(files.size());
        for (const std::string& file : files) {
            const auto known =
                std::find_if(files_.begin(), files_.end(),
                             [&file](const WatchedFile& old) { return old.name == file; });
            if (known != files_.end()) {
                watched.push_back(std::move(*known));
                continue;
            }
            const std::optional<FileState> now = stateOf(file);
            watched.push_back({file, now, now});
        }
        if (watched.empty()) {
            stop();
            return;
        }
        files_ = std::move(watched);
        followNames();
    }

    void stop() {
        timer_.stop();
        files_.clear();
        if (const QStringList watched = watcher_.files() + watcher_.directories();
            !watched.isEmpty()) {
            watcher_.removePaths(watched);
        }
    }

    bool isWatching() const { return !files_.empty(); }

private:
    // An event on a loaded file itself starts the quiet time afresh: an editor's save is often
    // several writes.
    void noticeFileEvent() {
        if (!isWatching()) {
            return;
        }
        static_cast<void>(lookAtEveryFile());
        timer_.start();
    }

    // A folder's event says only that something in it changed. It counts only when a loaded
    // file's name leads somewhere else now: a build renaming its files beside the sources, over
    // and over, must not hold a save back for as long as it runs.
    void noticeFolderEvent() {
        if (isWatching() && lookAtEveryFile()) {
            followNames();
            timer_.start();
        }
    }

    // Looks at what every name leads to now; true when any differs from the last look.
    bool lookAtEveryFile() {
        bool anyDiffers = false;
        for (WatchedFile& file : files_) {
            const std::optional<FileState> now = stateOf(file.name);
            if (now != file.seen) {
                file.seen = now;
                anyDiffers = true;
            }
        }
        return anyDiffers;
    }

    // A file replaced by a rename, or deleted, drops out of the watcher; its folder's watch sees
    // it come back. So each file that is there is watched again whenever it is seen.
    void followNames() {
        std::set<QString> wanted;
        for (const WatchedFile& file : files_) {
            const QString name = toQString(file.name);
            wanted.insert(QFileInfo(name).absolutePath());
            if (file.seen) {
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
        QStringList unwanted;
        for (const QString& path : watched) {
            if (wanted.count(path) == 0) {
                unwanted.append(path);
            }
        }
        if (!unwanted.isEmpty()) {
            watcher_.removePaths(unwanted);
        }
        if (!missing.isEmpty()) {
            // A path that cannot be watched (no such folder, no inotify watches left) is simply
            // not; nothing to report, as the file itself is read as usual.
            static_cast<void>(watcher_.addPaths(missing));
        }
    }

    void lookAgain() {
        static_cast<void>(lookAtEveryFile());
        std::vector<std::string> changed;
        for (WatchedFile& file : files_) {
            if (file.seen != file.reported) {
                file.reported = file.seen;
                changed.push_back(file.name);
            }
        }
        followNames();
        if (!changed.empty()) {
            runGuarded("the reload on save", [this, &changed] { changed_(changed); });
        }
    }

    Changed changed_;
    QFileSystemWatcher watcher_;
    QTimer timer_;
    std::vector<WatchedFile> files_;
};

FileWatch::FileWatch(std::chrono::milliseconds quiet, Changed changed)
    : watcher_(std::make_unique<Watcher>(quiet, std::move(changed))) {}

FileWatch::~FileWatch() = default;

void FileWatch::watch(const std::vector<std::string>& files) {
    watcher_->watch(files);
}

void FileWatch::stop() {
    watcher_->stop();
}

} // namespace toolkit
