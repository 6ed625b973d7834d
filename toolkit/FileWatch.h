// Tells the program when files it has loaded change on disk, once they have been left alone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// Watches a set of files (QFileSystemWatcher) and runs an action once a change has been followed
// by `quiet` without any other. Every way an editor saves counts: writing the file in place, and
// writing a new file and renaming it over the old one (the watch follows the name, not the old
// file). A file that is deleted counts as a change once; when it comes back, that is a change
// again. A folder that takes a file's name counts as the file deleted: what is made inside it
// changes nothing. What counts is a change of the file a name leads to, its contents or its
// times (inode, size, modification and change time): activity beside it in its folder is not
// one, and neither starts nor restarts the quiet time, however often it comes; a second look at
// an unchanged file finds nothing. Each event of a folder costs a stat of every watched file.
// GUI thread only.
class FileWatch {
public:
    // Told the names (as given to watch(), in its order) whose files changed since the last time
    // it was told.
    using Changed = std::function<void(const std::vector<std::string>& names)>;

    // `changed` runs on the GUI thread through runGuarded (so with uiLock held, its failures
    // reported), as "the reload on save".
    FileWatch(std::chrono::milliseconds quiet, Changed changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches these files (names as typed, relative to the current folder or not) from now on,
    // in place of any earlier ones. A name watched already keeps the state changes are measured
    // from, and a change of it still waiting for its quiet time; for a new name it is its present
    // state. Costs a stat of each new file and a watch on it and its folder.
    void watch(const std::vector<std::string>& files);
    // Watches nothing, and forgets a change still waiting for its quiet time.
    void stop();

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace toolkit
