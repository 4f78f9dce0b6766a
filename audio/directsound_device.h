// DirectSound's default output as the stream's ring: one looping 65536-byte secondary buffer.
#pragma once

#include "audio/audio_device.h"

#include <cstdint>

struct IDirectSound;
struct IDirectSoundBuffer;

namespace vesperine {

// The default output device at priority cooperative level, its primary buffer set to 16-bit
// stereo 44100 Hz, and a streaming buffer of kRingBytes in the same format that loops, reports
// its play cursor precisely and keeps playing while another application has the focus.
class DirectSoundDevice final : public AudioDevice {
public:
    // window: the HWND that the cooperative level belongs to; null means the desktop's.
    explicit DirectSoundDevice(void* window) : window_(window) {}
    ~DirectSoundDevice() override;
    DirectSoundDevice(const DirectSoundDevice&) = delete;
    DirectSoundDevice& operator=(const DirectSoundDevice&) = delete;

    bool open() override;
    bool play() override;
    DeviceResult playCursor(uint32_t* cursor) override;
    DeviceResult lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) override;
    DeviceResult unlock(const DeviceRegions& regions) override;
    bool restore() override;
    void close() override;

    // Lost buffers restored since open.
    uint32_t restores() const { return restores_; }

private:
    void* window_;
    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSoundBuffer* streaming_ = nullptr;
    uint32_t restores_ = 0;
};

}  // namespace vesperine
