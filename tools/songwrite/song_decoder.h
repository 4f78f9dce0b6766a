// A song image read back into the writer's event lists: the inverse of writeSong.
#pragma once

#include "tools/songwrite/song_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesperine::songwrite {

// The song lists of an image, with absolute ticks and values; `name` names the image in the
// message of the SourceError thrown for an image the player would reject.
Song decodeSong(const uint8_t* image, size_t size, const std::string& name);

}  // namespace vesperine::songwrite
