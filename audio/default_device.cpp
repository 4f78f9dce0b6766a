// The platform's default sound device for the stream: DirectSound's default output on Windows,
// ALSA's `default` elsewhere, or none when the build has no sound backend.
#include "audio/default_device.h"

#if defined(VESPERINE_DSOUND)
#include "audio/directsound_device.h"
#elif defined(VESPERINE_ALSA)
#include "audio/alsa_device.h"
#endif

namespace vesperine {

std::unique_ptr<AudioDevice> makeDefaultDevice([[maybe_unused]] void* window) {
#if defined(VESPERINE_DSOUND)
    return std::make_unique<DirectSoundDevice>(window);
#elif defined(VESPERINE_ALSA)
    return std::make_unique<AlsaDevice>();
#else
    return nullptr;
#endif
}

}  // namespace vesperine
