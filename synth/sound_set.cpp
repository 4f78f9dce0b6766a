// What a song sounds like: its patches, the global effect parameters and the speech texts.
#include "synth/sound_set.h"

#include <algorithm>
#include <cstring>

namespace vesperine {

// Copies every input, so the caller's buffers may go afterwards; globals must supply
// kGlobalParamCount readable bytes.
SoundSet::SoundSet(const uint8_t* mapBody, size_t mapBytes, uint32_t patchCount,
                   const uint8_t* globals, const char* const* texts,
                   int textCount)
    : map_(mapBody, mapBody + mapBytes), patchCount_(patchCount) {
    std::copy(globals, globals + kGlobalParamCount, globals_.begin());
    // Slots at or past textCount keep -1, just as null entries do.
    textAt_.fill(-1);
    for (int i = 0; i < std::min(textCount, kSpeechTexts); ++i) {
        if (!texts[i]) continue;
        // An offset survives append moving the buffer and the set being copied; texts "ab", null,
        // "c" give 0, -1, 3.
        textAt_[i] = static_cast<int32_t>(textBytes_.size());
        textBytes_.append(texts[i], std::strlen(texts[i]) + 1);
    }
}

std::array<const char*, kSpeechTexts> SoundSet::texts() const {
    std::array<const char*, kSpeechTexts> table{};
    for (int i = 0; i < kSpeechTexts; ++i)
        table[i] = textAt_[i] < 0 ? nullptr : textBytes_.data() + textAt_[i];
    return table;
}

}  // namespace vesperine
