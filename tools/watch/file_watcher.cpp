// Tells when any of a few files changes on disk: the files' stamps and the polling that compares
// them, which every system has; the notification is the platform's.
#include "tools/watch/file_watcher.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace vesperine {

void FileWatcher::watch(const std::vector<std::string>& files) {
    files_ = files;
    stamps_.clear();
    for (const std::string& f : files_) stamps_.push_back(stampOf(f));
    if (fd_ >= 0) watchFolders();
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

bool FileWatcher::wait(int timeoutMs) {
    if (fd_ >= 0) return waitForNotice(timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return pollChanged();
}

}  // namespace vesperine
