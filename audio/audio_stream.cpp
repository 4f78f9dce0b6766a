// Real-time output: a worker thread keeps a looping device ring filled from a render callback.
#include "audio/audio_stream.h"

#include "player/pcm.h"

#include <cstring>

namespace vesperine {

namespace {

constexpr float kOutputLimit = 32600.0f;     // the stream never plays full scale
constexpr uint32_t kCursorGrain = 32;        // fills start and end on 8-frame boundaries
constexpr uint32_t kPositionWindow = 16384;  // bytes; a cursor further ahead of the fills is not trusted
constexpr uint32_t kWakeIntervalMs = 21;
constexpr uint32_t kCloseWaitMs = 1000;
constexpr int kMaxRestores = 4;  // per fill; a device that stays lost is tried again next cycle

void convert(int16_t* out, uint32_t samples, const float* in, float volumeScale) {
    floatsToPcm16(in, out, samples, volumeScale, kOutputLimit);
}

}  // namespace

AudioStream::AudioStream() : player_(nullptr, nullptr) {}

AudioStream::~AudioStream() {
    quit_.store(true);
    worker_.join();
    releaseOutput();
}

bool AudioStream::open(AudioDevice& device, RenderCallback callback, void* context,
                       Worker worker) {
    // A late worker from an earlier close still runs on this object: it must end first.
    quit_.store(true);
    worker_.join();
    releaseOutput();

    // The stream's own state from zero; a player the stream owns is not touched.
    device_ = &device;
    deviceOpen_ = false;
    callback_ = callback;
    context_ = context;
    volumeScale_.store(0.0f);
    quit_.store(false);
    wake_.clear();
    writePosition_ = 0;
    totalWritten_ = 0;
    lastPosition_.store(0);
    positionCursor_ = 0;
    regions_ = DeviceRegions{};
    std::memset(floatBuffer_, 0, sizeof floatBuffer_);

    if (!callback || !device.open()) {
        releaseOutput();
        return false;
    }
    deviceOpen_ = true;

    DeviceRegions whole;
    if (device.lock(0, kRingBytes, &whole) != DeviceResult::Ok) {
        releaseOutput();
        return false;
    }
    if (whole.first) std::memset(whole.first, 0, whole.firstBytes);
    if (whole.second) std::memset(whole.second, 0, whole.secondBytes);
    if (device.unlock(whole) != DeviceResult::Ok) {
        releaseOutput();
        return false;
    }

    totalWritten_ = 0u - kRingBytes;
    lastPosition_.store(-int32_t(kRingBytes));

    if (!device.play()) {
        releaseOutput();
        return false;
    }
    volumeScale_.store(32768.0f);

    if (worker == Worker::Thread) {
        if (!worker_.start([](void* self) { static_cast<AudioStream*>(self)->run(); }, this)) {
            releaseOutput();
            return false;
        }
        worker_.raisePriority();
    }
    return true;
}

void AudioStream::close() {
    quit_.store(true);
    if (!worker_.joinWithin(kCloseWaitMs)) {
        // Still inside a fill: it uses the device and the callback's context, so neither is
        // released now. The next open or the destructor waits for it and releases them.
        return;
    }
    releaseOutput();
}

void AudioStream::releaseOutput() {
    if (device_) device_->close();
    device_ = nullptr;
    deviceOpen_ = false;
}

void AudioStream::setVolume(float volume) { volumeScale_.store(volume * 32768.0f); }

int32_t AudioStream::position() {
    uint32_t cursor, written, total;
    {
        std::lock_guard<std::mutex> guard(lock_);
        uint32_t read = 0;
        if (device_ && device_->playCursor(&read) == DeviceResult::Ok) positionCursor_ = read;
        cursor = positionCursor_;
        // Taken with the cursor so that all three come from between the same two fills.
        written = writePosition_;
        total = totalWritten_;
    }
    uint32_t d = (cursor - written) % kRingBytes;
    int32_t result = d >= kPositionWindow ? lastPosition_.load() : static_cast<int32_t>(total + d);
    lastPosition_.store(result);
    return result;
}

void AudioStream::wake() {
    wake_.signal();
}

void AudioStream::lock() { lock_.lock(); }

void AudioStream::unlock() { lock_.unlock(); }

void AudioStream::run() {
    while (!quit_.load()) {
        wake_.wait(kWakeIntervalMs);
        fill();
    }
}

void AudioStream::fill() {
    std::lock_guard<std::mutex> guard(lock_);
    regions_ = DeviceRegions{};
    if (!device_ || !deviceOpen_) return;

    uint32_t distance = 0;
    DeviceResult locked = DeviceResult::Failed;
    int restores = 0;
    for (;;) {
        uint32_t playCursor = 0;
        DeviceResult read = device_->playCursor(&playCursor);
        while (read == DeviceResult::Lost) {
            if (++restores > kMaxRestores || !device_->restore()) return;
            read = device_->playCursor(&playCursor);
        }
        if (read != DeviceResult::Ok) return;

        uint32_t cursor = playCursor & ~(kCursorGrain - 1);
        // Offsets in the ring: the distance is taken modulo its size.
        distance = (cursor - writePosition_) % kRingBytes;
        if (distance == 0) return;
        totalWritten_ += distance;

        locked = device_->lock(writePosition_, distance, &regions_);
        writePosition_ = cursor;
        if (locked != DeviceResult::Lost) break;
        // The region counts as written; start over from a fresh cursor.
        regions_ = DeviceRegions{};
        if (++restores > kMaxRestores || !device_->restore()) return;
    }

    // The callback renders even when the lock failed: the song moves on, that audio is lost.
    callback_(context_, floatBuffer_, distance / kFrameBytes);
    if (locked != DeviceResult::Ok) return;

    float volumeScale = volumeScale_.load(std::memory_order_relaxed);
    uint32_t firstSamples = regions_.firstBytes / 2;
    if (regions_.first) convert(regions_.first, firstSamples, floatBuffer_, volumeScale);
    if (regions_.second)
        convert(regions_.second, regions_.secondBytes / 2, floatBuffer_ + firstSamples, volumeScale);
    device_->unlock(regions_);
}

}  // namespace vesperine
