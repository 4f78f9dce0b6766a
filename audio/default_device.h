// The platform's default sound device for the stream: DirectSound's default output on Windows,
// ALSA's `default` elsewhere, or none when the build has no sound backend.
#pragma once

#include "audio/audio_device.h"

#include <memory>

namespace vesperine {

// window: the window the device plays for (a HWND on Windows; null: none). Null when the build
// has no sound backend.
std::unique_ptr<AudioDevice> makeDefaultDevice(void* window);

}  // namespace vesperine
