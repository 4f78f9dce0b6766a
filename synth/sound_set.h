// What a song sounds like: its patches, the global effect parameters and the speech texts.
#pragma once

#include "synth/param_layout.h"
#include "synth/patch_map.h"
#include "synth/speech/speech_generator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

// A value that owns its bytes: built once, from the parts of a song image (a compiled source
// is one too), copied freely and given to a Synth whole. A default set has no patches, every
// global parameter 0 and no texts.
class SoundSet {
public:
    SoundSet() = default;
    // The patch map's body (`mapBytes` bytes holding `patchCount` checked patches), the
    // GlobalParams bytes, and the first kSpeechTexts entries of a text table (null: no text).
    SoundSet(const uint8_t* mapBody, size_t mapBytes, uint32_t patchCount,
             const uint8_t* globals, const char* const* texts, int textCount);

    // Views into the set, valid while it lives.
    PatchMap patchMap() const { return {map_.data(), patchCount_}; }
    const uint8_t* globals() const { return globals_.data(); }
    // The speech texts in the generator's form: kSpeechTexts entries, null where there is none.
    std::array<const char*, kSpeechTexts> texts() const;

private:
    std::vector<uint8_t> map_;
    uint32_t patchCount_ = 0;
    std::array<uint8_t, kGlobalParamCount> globals_{};
    std::string textBytes_;                        // every text with its terminating zero
    std::array<int32_t, kSpeechTexts> textAt_{};   // offset into textBytes_, or -1
};

}  // namespace vesperine
