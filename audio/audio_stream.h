// Real-time output: a worker thread keeps a looping device ring filled from a render callback.
#pragma once

#include "audio/audio_device.h"
#include "audio/wake_event.h"
#include "player/offline/system_thread.h"
#include "player/progress_callback.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vesperine {

class SongPlayer;

// Fills exactly `frames` interleaved stereo float frames (left first, full scale +-1.0).
using RenderCallback = void (*)(void* context, float* buffer, uint32_t frames);

// The ring is refilled just behind the play cursor, so every frame rendered is heard one ring
// (16384 frames, about 371.5 ms) later. One stream exists per process; it owns the one player.
// The worker holds the stream's lock around every fill, including the render callback.
class AudioStream {
public:
    AudioStream();
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // --- The song: open the player, then the default sound device (control thread). ---
    // sampleRate 0 means 44100; it goes to the player only, the ring always runs at 44100 Hz.
    // window: the window the sound belongs to (a HWND on Windows; null: none).
    // False when there is no sound device; the player stays open, so files still render.
    bool open(const uint8_t* song, size_t size, uint32_t sampleRate, void* window = nullptr);
    // The same on a device of the caller's, which must outlive the stream's use of it.
    bool open(const uint8_t* song, size_t size, uint32_t sampleRate, AudioDevice& device);
    void playFrom(int32_t positionMs);  // stops the player under the lock first
    void stop(int32_t fadeMs);
    bool isPlaying() const;
    bool renderToWave(const char* fileName, ProgressCallback progress = nullptr,
                      void* context = nullptr);  // stops the player under the lock first
    SongPlayer* player() { return player_.get(); }

    // --- The output itself. ---
    enum class Worker {
        Thread,  // a worker thread calls fill every 21 ms or on wake
        None,    // nobody does: the caller drives fill (tests)
    };
    // Opens the device, fills its ring with silence, starts it and the worker. The device must
    // outlive the stream's use of it (until close). False, with everything released, when any
    // device call fails or the worker cannot be started.
    bool open(AudioDevice& device, RenderCallback callback, void* context,
              Worker worker = Worker::Thread);
    // Ends the worker (waiting for it however long it takes; after 1000 ms it is late, but what
    // it uses is never released under it), then releases the device. The player stays open.
    void close();
    // volume: 1.0 = full scale; any thread, lock-free.
    void setVolume(float volume);
    // Bytes of 16-bit stereo output heard since open (4 per frame); about -65536 just after open.
    int32_t position();
    void wake();
    void lock();
    void unlock();
    // One cycle of the worker: renders what the device has played since the last cycle into the
    // part of the ring it has just left.
    void fill();

private:
    void run();
    void releaseOutput();
    void openPlayer(const uint8_t* song, size_t size, uint32_t sampleRate);

    // The player and the device it plays on, when the stream was opened with a song.
    std::unique_ptr<SongPlayer, void (*)(SongPlayer*)> player_;
    std::unique_ptr<AudioDevice> ownedDevice_;

    AudioDevice* device_ = nullptr;
    bool deviceOpen_ = false;
    RenderCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::atomic<float> volumeScale_{0.0f};
    std::atomic<bool> quit_{false};
    SystemThread worker_;  // raised above the ordinary threads
    WakeEvent wake_;

    std::mutex lock_;
    uint32_t writePosition_ = 0;  // ring offset up to which fills have written; a multiple of 32
    uint32_t totalWritten_ = 0;   // bytes handed to the ring since open, minus 65536; wraps
    std::atomic<int32_t> lastPosition_{0};
    uint32_t positionCursor_ = 0;
    DeviceRegions regions_;
    float floatBuffer_[32768] = {};  // one fill: at most 16376 frames
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);

}  // namespace vesperine
