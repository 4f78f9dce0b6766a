// `songtool play`: plays a song image in real time through the AudioStream until it has ended.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesperine {

// Plays the image from the start on the default sound device with a progress line on stderr (when
// stderr is a terminal), until the song has ended and the ring's last contents have been heard,
// or until Ctrl-C, which fades out briefly and closes the device. `name` is used in messages.
// Returns the exit status: 0 when the song played to its end, 130 after Ctrl-C, 1 when the
// image is rejected or there is no sound (one line on stderr).
int playCommand(const uint8_t* image, size_t size, const char* name);

}  // namespace vesperine
