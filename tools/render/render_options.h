// `songtool render` with options: a span of the song (--from, --to), channels soloed or muted,
// and one stem per channel (--stems DIR).
#pragma once

#include "player/song_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

// What songtool's command line asks of a render. OUT.wav may be left out when --stems is given.
struct RenderRequest {
    std::string out;        // the WAV file; empty when only stems are written
    std::string from, to;   // TIME: BAR:BEAT (both from 1) or seconds; empty for the ends
    std::string solo, mute; // CH[,CH...], 1-based
    std::string stemsDir;
    uint32_t sampleRate = 44100;  // --rate
};

// True when the request asks for more than the plain full render.
inline bool hasRenderOptions(const RenderRequest& r) {
    return !r.from.empty() || !r.to.empty() || !r.solo.empty() || !r.mute.empty() || !r.stemsDir.empty();
}

// Renders what the request asks of the song `name`; returns the exit status after at most one
// line on stderr (2 for a request that does not fit the song, 1 when a file cannot be written).
// Stems are named after the channel and its first program's patch name, where `patchNames`
// (by program) has one, else its program number.
int renderWithOptions(const SongImage& image, const std::string& name, const RenderRequest& request,
                      const std::vector<std::string>& patchNames = {});

}  // namespace vesperine
