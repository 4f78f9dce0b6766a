// A sound device without sound: its play cursor follows a clock or a test, and it records what it plays.
#pragma once

#include "audio/audio_device.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace vesperine {

class SimulatedDevice final : public AudioDevice {
public:
    enum class Pace {
        Clock,   // plays kDeviceRate frames per second of the monotonic clock from play() on
        Manual,  // plays only what advance() says
    };

    explicit SimulatedDevice(Pace pace = Pace::Clock);
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    bool open() override;
    bool play() override;
    DeviceResult playCursor(uint32_t* cursor) override;
    DeviceResult lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) override;
    DeviceResult unlock(const DeviceRegions& regions) override;
    bool restore() override;
    void close() override;

    // Manual pace: the device has played `frames` more frames (any thread).
    void advance(uint32_t frames) { manualFrames_.fetch_add(frames); }

    // Keeps the first maxFrames frames played from now on; set up before the stream runs, read
    // after it has closed (or under its lock).
    void startRecording(uint32_t maxFrames);
    const std::vector<int16_t>& recording() const { return recording_; }
    uint32_t recordedFrames() const { return recordedFrames_; }

    // Faults for the next calls: the cursor read or the lock reports a lost ring, the lock fails
    // outright, or open finds no device.
    void loseOnCursor(int times) { loseOnCursor_.store(times); }
    void loseOnLock(int times) { loseOnLock_.store(times); }
    void failLock(int times) { failLock_.store(times); }
    void failOpen(bool fail) { failOpen_ = fail; }

    // What the stream asked for.
    struct LockCall {
        uint32_t offset = 0;
        uint32_t bytes = 0;
        DeviceRegions regions;
    };
    LockCall lastLock() const { return lastLock_; }
    int lockCount() const { return lockCount_.load(); }
    int unlockCount() const { return unlockCount_.load(); }
    int restoreCount() const { return restoreCount_.load(); }
    bool isOpen() const { return open_; }
    bool isPlaying() const { return playing_; }
    const int16_t* ring() const { return ring_; }

private:
    uint64_t playedFrames() const;
    static bool take(std::atomic<int>& counter);

    Pace pace_;
    bool open_ = false;
    bool failOpen_ = false;
    std::atomic<bool> playing_{false};
    std::chrono::steady_clock::time_point start_{};
    std::atomic<uint64_t> manualFrames_{0};

    std::vector<int16_t> recording_;
    uint32_t recordedFrames_ = 0;
    uint64_t recordedUpTo_ = 0;  // frames played and looked at by the recorder

    std::atomic<int> loseOnCursor_{0};
    std::atomic<int> loseOnLock_{0};
    std::atomic<int> failLock_{0};
    LockCall lastLock_;
    std::atomic<int> lockCount_{0};
    std::atomic<int> unlockCount_{0};
    std::atomic<int> restoreCount_{0};

    int16_t ring_[kRingBytes / 2] = {};
};

}  // namespace vesperine
