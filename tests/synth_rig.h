// A synthesizer instance with a few patches, driven by raw packets: the synth tests' fixture.
#pragma once

#include "synth/synth.h"
#include "tests/test_songs.h"

#include <memory>
#include <vector>

namespace vesperine::testing {

// Patch bodies from parameter sets, all with the same polyphony and modulation entries.
inline std::vector<std::vector<uint8_t>> patchBodies(
    const std::vector<PatchParams>& params, uint8_t polyphony = 8,
    const std::vector<songwrite::ModEntry>& mods = {}) {
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto& p : params) bodies.push_back(songwrite::patchBody(p, polyphony, mods));
    return bodies;
}

// A sound set from patch bodies, GlobalParams bytes and speech texts.
inline SoundSet soundOf(const std::vector<std::vector<uint8_t>>& patches,
                        const std::vector<uint8_t>& globals = neutralGlobals(),
                        const std::vector<const char*>& texts = {}) {
    const std::vector<uint8_t> map = songwrite::patchMapBody(patches);
    std::vector<uint8_t> g = globals;
    g.resize(kGlobalParamCount);
    return SoundSet(map.data(), map.size(), static_cast<uint32_t>(patches.size()), g.data(),
                    texts.data(), static_cast<int>(texts.size()));
}

struct SynthRig {
    SoundSet sound;
    std::unique_ptr<Synth> synth = std::make_unique<Synth>();

    explicit SynthRig(const std::vector<std::vector<uint8_t>>& patches,
                      const std::vector<uint8_t>& globals = neutralGlobals(),
                      const std::vector<const char*>& texts = {})
        : sound(soundOf(patches, globals, texts)) {
        // Random LFO shapes alike in every rig.
        synth->setSeedSource(SeedSource::fixed(0x1234567u));
        synth->init(sound, 44100);
    }
    // One packet; the end byte is added.
    void send(std::vector<uint8_t> bytes) {
        bytes.push_back(0xFD);
        synth->processEvents(bytes.data(), bytes.size());
    }
    std::vector<float> render(int frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        synth->render(out.data(), frames, nullptr, 0);
        return out;
    }
    // Voices owned by a channel, or by all channels for 16.
    int voices(int channel = 16) const {
        int counts[17];
        synth->countVoices(counts);
        return counts[channel];
    }
    float level(int channel) const {
        float left, right;
        synth->getChannelLevels(channel, &left, &right);
        return left;
    }
};

}  // namespace vesperine::testing
