// Parser of song images: records where every list and block lies, after checking it is inside.
#pragma once

#include "synth/little_endian.h"
#include "synth/patch_map.h"
#include "synth/sound_set.h"

#include <cstddef>
#include <cstdint>

namespace vesperine {

inline constexpr uint32_t kMaxGlobalsSize = 0x4000;
inline constexpr uint32_t kMaxPatchMapSize = 0x100000;
inline constexpr uint32_t kMaxSpeechSize = 0x1FFF;
inline constexpr int kSpeechTextSlots = 256;

// A list stored plane by plane: `count` records starting at `data`.
struct EventList {
    const uint8_t* data = nullptr;
    uint32_t count = 0;

    // 24-bit delta time of record i (planes 0, 1, 2).
    uint32_t delta(uint32_t i) const {
        return data[i] | data[count + i] << 8 | data[2 * count + i] << 16;
    }
    // Byte plane `plane` (3 = first data plane) of record i.
    uint8_t byte(int plane, uint32_t i) const { return data[plane * count + i]; }
};

enum ChannelList : int {
    kListProgram = 0,
    kListController1 = 1,  // controllers 1..7 at 1..7
    kListPitchBend = 8,
    kListNotes = 9,
    kListCount = 10,
};

struct ChannelSection {
    uint32_t noteCount = 0;
    EventList lists[kListCount];  // only read when noteCount is not 0
};

// What the parser records about one image. It points into the image, which must outlive it,
// except for the speech texts and the global parameters, which it copies.
struct SongImage {
    uint32_t ticksPerQuarter = 0;
    uint32_t scaledTicksPerQuarter = 0;  // ticksPerQuarter x 10000, 32-bit
    uint32_t endTime = 0;
    EventList timing;  // planes 0..2 delta, 4-byte tempo plane, three byte planes
    ChannelSection channels[16];
    uint8_t globals[kGlobalParamCount] = {};  // a shorter body reads as zeros
    PatchMap patchMap;
    uint32_t patchMapSize = 0;  // bytes of the patch map's body
    const char* speechTexts[kSpeechTextSlots] = {};
    uint32_t speechTextCount = 0;  // texts the speech block sets (at most 256)
    bool speechDefault = false;    // no usable speech block: every entry is the default text

    // Tempo of timing record i, microseconds per quarter note.
    uint32_t tempo(uint32_t i) const {
        return readU32Le(timing.data + 3 * timing.count + 4 * i);
    }

    SongImage() = default;
    SongImage(const SongImage&) = delete;
    SongImage& operator=(const SongImage&) = delete;

    // The speech block with a zero after it, so every text ends inside it.
    char speechCopy[kMaxSpeechSize + 1] = {};
};

// Parses `size` bytes at `data`. On failure returns false and, if `reason` is given, points it
// at a short description of what is wrong.
bool parseSong(const uint8_t* data, size_t size, SongImage& out, const char** reason = nullptr);

// The image's sound: its patch map, global parameters and speech texts, copied.
SoundSet soundSetOf(const SongImage& image);

}  // namespace vesperine
