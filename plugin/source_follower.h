// Follows the instrument's song source on disk: a thread of its own reads and compiles the file
// when it is named, and again whenever it is saved, so that the host's threads never wait for
// a compile and the audio thread never sees one.
#pragma once

#include "plugin/instrument.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vesperine {

class SourceFollower {
public:
    // Waits between looks at the file where it is polled, and at most that long to stop.
    static constexpr int kPollMs = 50;
    // An editor's save may take several writes: the file is read once they have settled.
    static constexpr int kSettleMs = 60;
    // Larger files are refused unread.
    static constexpr uint64_t kMaxSourceBytes = 16u << 20;

    // Starts the thread; `instrument` must outlive the follower.
    explicit SourceFollower(Instrument& instrument);
    // Stops the thread and waits for it: at most one compile and one poll.
    ~SourceFollower();
    SourceFollower(const SourceFollower&) = delete;
    SourceFollower& operator=(const SourceFollower&) = delete;

    // Any control thread: the file to follow from now on (empty: none). Returns at once; the
    // thread reads it after kSettleMs, unless a load made after this call has taken effect by
    // then (a restored state's text, which must sound whatever the file holds now). A file that
    // is missing, unreadable or not text leaves a message and the sound as it was.
    void follow(const std::string& path);
    std::string path() const;

private:
    void loop();
    // Waits `ms` or until a new request or stop comes; false if one came.
    bool pause(std::unique_lock<std::mutex>& lock, int ms);
    void loadFile(const std::string& path, uint64_t ticket);

    Instrument& instrument_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string path_;
    uint64_t requestTicket_ = 0;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the fields above are set up
};

}  // namespace vesperine
