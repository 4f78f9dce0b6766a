// The sound device under the stream: a looping ring of 16-bit stereo 44100 Hz frames.
#pragma once

#include <cstdint>

namespace vesperine {

inline constexpr uint32_t kDeviceRate = 44100;
inline constexpr uint32_t kFrameBytes = 4;                        // 16-bit stereo
inline constexpr uint32_t kRingBytes = 65536;                     // 16384 frames, ~371.5 ms
inline constexpr uint32_t kRingFrames = kRingBytes / kFrameBytes;
static_assert((kRingBytes & (kRingBytes - 1)) == 0);

enum class DeviceResult {
    Ok,
    Lost,    // the ring lost its contents or its timing (an underrun): restore, then read again
    Failed,  // anything else
};

// What a lock grants: one region, or two when the locked range runs over the end of the ring.
// A region that is not granted has a null address and a byte count of 0.
struct DeviceRegions {
    int16_t* first = nullptr;
    uint32_t firstBytes = 0;
    int16_t* second = nullptr;
    uint32_t secondBytes = 0;
};

// A ring buffer of kRingBytes that plays in a loop, whose play position can be read and whose
// regions are written in place between lock and unlock. It keeps playing whatever window has the
// focus. Every call but open and close is made under the stream's lock, from one thread at a
// time; playCursor, lock, unlock and restore are on the real-time path and must not allocate.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Creates the ring (contents undefined until written); false when there is no device.
    virtual bool open() = 0;
    // Starts the ring playing in a loop.
    virtual bool play() = 0;
    // Byte offset 0..kRingBytes-1 of the frame now being played.
    virtual DeviceResult playCursor(uint32_t* cursor) = 0;
    // Grants bytes (1..kRingBytes, whole frames) from offset on, wrapping at the end.
    virtual DeviceResult lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) = 0;
    // Hands the regions of the last lock back; what was written there will be played.
    virtual DeviceResult unlock(const DeviceRegions& regions) = 0;
    // Brings a lost ring back to playing; its contents are silence afterwards.
    virtual bool restore() = 0;
    // Releases everything open created; safe to call when open failed or was never called.
    virtual void close() = 0;
};

}  // namespace vesperine
