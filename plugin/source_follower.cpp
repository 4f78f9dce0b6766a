// The follower's thread: requests, the file watcher and the reads.
#include "plugin/source_follower.h"

#include "tools/watch/file_watcher.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vesperine {

namespace {

// The file's text, or false with a message naming the file. The text must be one that the
// plug-in's state can hold: the framework joins keys and values with NUL, 0xFE and 0xFF bytes.
bool readSource(const std::string& path, std::string& text, std::string& message) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        message = path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    bool fits = true;
    for (size_t n; fits && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        fits = text.size() + n <= SourceFollower::kMaxSourceBytes;
        if (fits) text.append(buffer, n);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        message = path + ": cannot read the file";
        return false;
    }
    if (!fits) {
        message = path + ": larger than a song source can be (16 MiB)";
        return false;
    }
    if (text.find_first_of(std::string("\0\xfe\xff", 3)) != std::string::npos) {
        message = path + ": not a text file (NUL, 0xFE or 0xFF bytes)";
        return false;
    }
    return true;
}

}  // namespace

SourceFollower::SourceFollower(Instrument& instrument)
    : instrument_(instrument), thread_([this] { loop(); }) {}

SourceFollower::~SourceFollower() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SourceFollower::follow(const std::string& path) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        requestTicket_ = instrument_.ticket();
        requested_ = true;
    }
    wake_.notify_all();
}

std::string SourceFollower::path() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

bool SourceFollower::pause(std::unique_lock<std::mutex>& lock, int ms) {
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_ || requested_; });
}

void SourceFollower::loadFile(const std::string& path, uint64_t ticket) {
    std::string text, message;
    if (readSource(path, text, message)) {
        instrument_.load(text, path, ticket);
    } else {
        instrument_.report(message, ticket);
    }
}

void SourceFollower::loop() {
    FileWatcher watcher;
    std::string path;  // the file followed, as the thread last took it
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (requested_) {
            requested_ = false;
            path = path_;
            const uint64_t ticket = requestTicket_;
            lock.unlock();
            // Watched before it is read: a save right after the read is not missed.
            watcher.watch(path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path});
            lock.lock();
            if (path.empty() || !pause(lock, kSettleMs) || instrument_.overtaken(ticket)) continue;
            lock.unlock();
            loadFile(path, ticket);
            lock.lock();
        } else if (path.empty()) {
            wake_.wait(lock, [this] { return stopping_ || requested_; });
        } else {
            lock.unlock();
            bool changed = watcher.wait(kPollMs);
            lock.lock();
            if (!changed) continue;
            // The request is numbered at the save, before the writes have settled.
            const uint64_t ticket = instrument_.ticket();
            while (changed) {
                if (!pause(lock, kSettleMs)) break;
                lock.unlock();
                changed = watcher.wait(0);
                lock.lock();
            }
            if (stopping_ || requested_) continue;
            lock.unlock();
            loadFile(path, ticket);
            lock.lock();
        }
    }
}

}  // namespace vesperine
