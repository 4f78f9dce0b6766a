// Tells when any of a few files changes on disk: inotify on their folders where the system has
// it, otherwise a look at their sizes and times at every wait. Waiting sleeps; it never spins.
#include "tools/watch/file_watcher.h"

#include <chrono>
#include <filesystem>
#include <thread>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace vesperine {

FileWatcher::FileWatcher(Mode mode) {
#ifdef __linux__
    if (mode == Mode::Notify) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#else
    (void)mode;
#endif
}

FileWatcher::~FileWatcher() {
#ifdef __linux__
    if (fd_ >= 0) close(fd_);
#endif
}

void FileWatcher::watch(const std::vector<std::string>& files) {
    files_ = files;
    stamps_.clear();
    for (const std::string& f : files_) stamps_.push_back(stampOf(f));
#ifdef __linux__
    if (fd_ < 0) return;
    for (int w : watches_) inotify_rm_watch(fd_, w);
    watches_.clear();
    names_.clear();
    // Folders, not the files: an editor that saves by renaming a new file onto the old one
    // leaves a watch on the old file's inode deaf.
    for (const std::string& f : files_) {
        const std::filesystem::path path(f);
        const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
        const int w = inotify_add_watch(fd_, folder.c_str(),
                                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB);
        if (w < 0) {  // no watch for this folder: fall back to polling them all
            close(fd_);
            fd_ = -1;
            return;
        }
        watches_.push_back(w);
        names_.emplace_back(w, path.filename().string());
    }
#endif
}

FileWatcher::Stamp FileWatcher::stampOf(const std::string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return {};
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (ec) return {};
    return {true, static_cast<uint64_t>(size),
            static_cast<int64_t>(modified.time_since_epoch().count())};
}

bool FileWatcher::pollChanged() {
    bool changed = false;
    for (size_t i = 0; i < files_.size(); ++i) {
        const Stamp now = stampOf(files_[i]);
        if (!(now == stamps_[i])) {
            stamps_[i] = now;
            changed = true;
        }
    }
    return changed;
}

bool FileWatcher::readEvents() {
    bool changed = false;
#ifdef __linux__
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0)
                for (const auto& [w, name] : names_)
                    if (w == e->wd && name == e->name) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    if (changed) pollChanged();  // keeps the stamps current for a later fall-back
#endif
    return changed;
}

bool FileWatcher::wait(int timeoutMs) {
#ifdef __linux__
    if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        return readEvents();
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return pollChanged();
}

}  // namespace vesperine
