// A sound device without sound: its play cursor follows a clock or a test, and it records what it plays.
#include "audio/simulated_device.h"

#include <cstring>

namespace vesperine {

// Plays nothing but behaves like a looping output ring: lock hands out pointers straight into the
// ring, and playCursor turns a count of played frames into a byte offset in it. Recording happens
// inside playCursor, so a frame is captured only when the cursor is next read. play() needs an
// earlier open() and starts the count again from zero.
SimulatedDevice::SimulatedDevice(Pace pace) : pace_(pace) {}

bool SimulatedDevice::open() {
    if (failOpen_) return false;
    open_ = true;
    return true;
}

bool SimulatedDevice::play() {
    if (!open_) return false;
    start_ = std::chrono::steady_clock::now();
    manualFrames_.store(0);
    recordedUpTo_ = 0;
    playing_ = true;
    return true;
}

void SimulatedDevice::startRecording(uint32_t maxFrames) {
    recording_.assign(size_t(maxFrames) * 2, 0);
    recordedFrames_ = 0;
}

uint64_t SimulatedDevice::playedFrames() const {
    if (!playing_) return 0;
    if (pace_ == Pace::Manual) return manualFrames_.load();
    uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start_).count());
    // Multiplying first keeps fractions of a second, which dividing the nanoseconds first would
    // drop.
    return ns * kDeviceRate / 1000000000u;
}

bool SimulatedDevice::take(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0) {
        // A failed exchange reloads n, so the loop checks it again and the counter never drops
        // below zero.
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

DeviceResult SimulatedDevice::playCursor(uint32_t* cursor) {
    if (!open_) return DeviceResult::Failed;
    // A lost read returns before the recorder runs, so the next good read still picks up those
    // frames.
    if (take(loseOnCursor_)) return DeviceResult::Lost;
    uint64_t played = playedFrames();
    // Whatever the ring held at each frame the cursor passed is what was heard; the stream only
    // writes behind the cursor, after this read.
    uint32_t capacity = uint32_t(recording_.size() / 2);
    for (uint64_t f = recordedUpTo_; f < played && recordedFrames_ < capacity; ++f) {
        // In a 65536-byte ring of 4-byte frames, frame 20000 is 3616 frames into the second lap,
        // so its samples are at 7232 and 7233.
        uint32_t at = uint32_t(f % kRingFrames) * 2;
        recording_[size_t(recordedFrames_) * 2] = ring_[at];
        recording_[size_t(recordedFrames_) * 2 + 1] = ring_[at + 1];
        ++recordedFrames_;
    }
    // Moves on even when the recording is full, so later frames are passed over.
    recordedUpTo_ = played;
    *cursor = uint32_t(played % kRingFrames) * kFrameBytes;
    return DeviceResult::Ok;
}

DeviceResult SimulatedDevice::lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) {
    *regions = DeviceRegions{};
    lockCount_.fetch_add(1);
    // Noted before the checks, so a refused request shows up too, with empty regions.
    lastLock_ = LockCall{offset, bytes, {}};
    if (!open_ || offset >= kRingBytes || bytes == 0 || bytes > kRingBytes ||
        offset % kFrameBytes != 0 || bytes % kFrameBytes != 0)
        return DeviceResult::Failed;
    if (take(loseOnLock_)) return DeviceResult::Lost;
    if (take(failLock_)) return DeviceResult::Failed;
    // A request past the end wraps: 1000 bytes at offset 65000 of 65536 give 536 here and 464 from
    // the ring's start.
    uint32_t firstBytes = bytes < kRingBytes - offset ? bytes : kRingBytes - offset;
    regions->first = ring_ + offset / 2;
    regions->firstBytes = firstBytes;
    if (bytes > firstBytes) {
        regions->second = ring_;
        regions->secondBytes = bytes - firstBytes;
    }
    lastLock_.regions = *regions;
    return DeviceResult::Ok;
}

DeviceResult SimulatedDevice::unlock(const DeviceRegions&) {
    unlockCount_.fetch_add(1);
    return open_ ? DeviceResult::Ok : DeviceResult::Failed;
}

bool SimulatedDevice::restore() {
    restoreCount_.fetch_add(1);
    std::memset(ring_, 0, sizeof ring_);
    return open_;
}

void SimulatedDevice::close() {
    playing_ = false;
    open_ = false;
}

}  // namespace vesperine
