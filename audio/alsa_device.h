// The ALSA `default` device as the stream's ring: the ring lives here and is fed to ALSA as it is written.
#pragma once

#include "audio/audio_device.h"

#include <cstdint>

typedef struct _snd_pcm snd_pcm_t;

namespace vesperine {

// Memory-mapped access does not work through the sound-server plugins behind `default`, so the
// 65536-byte ring is kept in this object and every unlocked region is handed to ALSA with
// snd_pcm_writei. ALSA's own buffer holds the same 16384 frames; the play cursor is the position
// in the ring of the first frame ALSA still holds. An underrun (ALSA ran dry, or was suspended)
// is reported as a lost ring.
class AlsaDevice final : public AudioDevice {
public:
    AlsaDevice() = default;
    ~AlsaDevice() override;
    AlsaDevice(const AlsaDevice&) = delete;
    AlsaDevice& operator=(const AlsaDevice&) = delete;

    bool open() override;
    bool play() override;
    DeviceResult playCursor(uint32_t* cursor) override;
    DeviceResult lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) override;
    DeviceResult unlock(const DeviceRegions& regions) override;
    bool restore() override;
    void close() override;

    // The frame counts ALSA granted (16384 and about 1024 asked for); 0 while closed.
    uint32_t bufferFrames() const { return bufferFrames_; }
    uint32_t periodFrames() const { return periodFrames_; }
    // Underruns recovered since open.
    uint32_t restores() const { return restores_; }

private:
    DeviceResult feed(uint32_t frames);
    DeviceResult fromError(long error);

    snd_pcm_t* pcm_ = nullptr;
    uint32_t bufferFrames_ = 0;
    uint32_t periodFrames_ = 0;
    uint32_t restores_ = 0;
    uint64_t fedFrames_ = 0;      // frames handed to ALSA since open; the next comes from fedFrames_ % kRingFrames
    uint32_t lockOffset_ = 0;     // the last lock, in bytes
    uint32_t lockBytes_ = 0;
    int16_t ring_[kRingBytes / 2] = {};
};

}  // namespace vesperine
