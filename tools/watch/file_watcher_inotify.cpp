// The file watcher's notification on Linux: inotify on the watched files' folders.
#include "tools/watch/file_watcher.h"

#include <filesystem>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vesperine {

FileWatcher::FileWatcher(Mode mode) {
    if (mode == Mode::Notify) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FileWatcher::~FileWatcher() {
    if (fd_ >= 0) close(fd_);
}

void FileWatcher::watchFolders() {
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
}

bool FileWatcher::waitForNotice(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    bool changed = false;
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
    return changed;
}

}  // namespace vesperine
