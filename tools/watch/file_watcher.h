// Tells when any of a few files changes on disk: inotify on their folders where the system has
// it (file_watcher_inotify.cpp), otherwise a look at their sizes and times at every wait
// (file_watcher_polling.cpp builds no notification). Waiting sleeps; it never spins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

class FileWatcher {
public:
    enum class Mode {
        Notify,  // inotify where there is one, else polling
        Poll,    // polling only
    };
    explicit FileWatcher(Mode mode = Mode::Notify);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // The files to watch from now on (replacing the last set). Files written anew, renamed onto
    // (as editors save) or removed and created again all count as changes.
    void watch(const std::vector<std::string>& files);
    // Waits at most `timeoutMs` and returns true as soon as a watched file has changed since the
    // last call; false after the timeout or an interrupting signal.
    bool wait(int timeoutMs);
    // False when inotify is not there and the files are polled.
    bool notified() const { return fd_ >= 0; }

private:
    struct Stamp {
        bool exists = false;
        uint64_t size = 0;
        int64_t modified = 0;  // in the file clock's ticks
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::string& file);
    bool pollChanged();
    // The platform's notification, used while fd_ is open: watches the files' folders (or
    // closes fd_, falling back to polling), and waits for a change to a watched file.
    void watchFolders();
    bool waitForNotice(int timeoutMs);

    std::vector<std::string> files_;
    std::vector<Stamp> stamps_;
    int fd_ = -1;
    std::vector<int> watches_;
    std::vector<std::pair<int, std::string>> names_;  // watch descriptor, file name in its folder
};

}  // namespace vesperine
