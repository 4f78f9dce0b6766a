// The song image the program carries, generated into the build from its description in data/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesperine {

extern const uint8_t kBuiltinSong[];
extern const size_t kBuiltinSongSize;

}  // namespace vesperine
