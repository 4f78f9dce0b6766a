// The synthesizer instance: set-up, reset and sound sets, the parameters that each block
// builds from the patches and their modulation, and the global effects' settings.
#include "synth/synth.h"

#include "synth/fp_mode.h"

#include <algorithm>
#include <cstring>

namespace vesperine {

bool Synth::init(const SoundSet& sound, int sampleRate) {
    const bool supported = init(sound.patchMap(), sampleRate);
    applyGlobalParams(sound.globals());
    speech.setTexts(sound.texts().data());
    return supported;
}

// Set-up computes coefficients too: it runs in the synthesizer's mode, whatever the caller's.
bool Synth::init(const PatchMap& mapIn, int requestedRate) {
    ScopedSynthFpMode fpMode;
    const int rateHz = std::clamp(requestedRate, kMinSampleRate, kMaxSampleRate);
    const PatchMap map = mapIn;  // may be this instance's own map, which is cleared next
    const RenderSetup keep = setup;
    const SeedSource keepSeeds = seeds;
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    setup = keep;
    seeds = keepSeeds;
    sampleRate = rateHz;
    rate = vesperine::rateConstants(rateHz);
    speech.setSampleRate(rateHz);
    patchMap = map;
    for (int c = 0; c < kChannelCount; ++c) loadProgramModulation(c);
    allocator.init();
    for (Voice& v : voices) v.init(seeds);
    for (int c = 0; c < kChannelCount; ++c) {
        controls[c].controllers[6] = 127;
        channels[c].setRate(rate, channelDelayLines[c][0], channelDelayLines[c][1]);
        channels[c].reset();
    }
    reverb.init(rate);
    globalDelay.setLines(globalDelayLines[0], globalDelayLines[1], kGlobalDelayLength, rate);
    globalDelay.reset();
    speech.init();
    masterCompressor.setRate(rate);
    masterCompressor.init();
    masterDcBlocker.reset();
    return rateHz == requestedRate;
}

void Synth::useSoundSet(const SoundSet& sound) {
    patchMap = sound.patchMap();
    for (int c = 0; c < kChannelCount; ++c) loadProgramModulation(c);
    for (int v = 0; v < kVoiceCount; ++v) {
        if (allocator.isFree(v)) continue;
        const uint8_t* patch = patchMap.patch(controls[allocator.owner[v]].program);
        if (patch) voiceModulation[v].load(patch, 0);
    }
    ScopedSynthFpMode fpMode;
    applyGlobalParams(sound.globals());
    speech.replaceTexts(sound.texts().data());
}

// As init, field by field: what init clears and what a block overwrites before reading it is
// left alone, and the lines are cleared by their units only where they were written.
void Synth::reset() {
    ScopedSynthFpMode fpMode;
    runningStatus = 0;
    allocator.init();
    framesLeft = 0;
    std::memset(controls, 0, sizeof controls);
    for (ChannelControls& c : controls) c.controllers[6] = 127;
    for (int c = 0; c < kChannelCount; ++c) loadProgramModulation(c);
    std::memset(static_cast<void*>(voices), 0, sizeof voices);
    for (Voice& v : voices) v.init(seeds);
    for (SynthChannel& c : channels) c.reset();
    reverb.reset();
    globalDelay.reset();
    // The generator starts from a zeroed record, keeping its rate and texts.
    speech.restart();
    masterCompressor.init();
    masterDcBlocker.reset();
    masterCut.reset();
    setUpGlobalEffects();
    meterMode = 0;
    std::memset(channelLevels, 0, sizeof channelLevels);
    masterLevels[0] = masterLevels[1] = 0.0f;
    mutedChannels = 0;
    planSlot = 0;
}

// ---------------------------------------------------------------------------------------------
// Parameters

// The sources' values for the entries of a voice, or of a channel with its last voice.
ModSourceValues Synth::modSources(int voice, int channel) const {
    const Voice& v = voices[voice];
    ModSourceValues sources;
    sources[kSourceVelocity] = v.velocity;
    for (int k = 0; k < 7; ++k)
        sources[kSourceController1 + k] = static_cast<float>(controls[channel].controllers[k]);
    sources[kSourceEnvelope1] = v.envelope1Output();
    sources[kSourceEnvelope2] = v.envelope2Output();
    sources[kSourceLfo1] = v.lfo1Output();
    sources[kSourceLfo2] = v.lfo2Output();
    sources[kSourceNote] = static_cast<float>((v.note - 48) * 2);
    return sources;
}

void Synth::loadProgramModulation(int channel) {
    channelModulation[channel].load(patchMap.patch(controls[channel].program), patchByteOfChannelParam(0));
}

// A voice keeps its patch while its channel owns it: a program change frees the channel's voices.
void Synth::buildVoiceParams(int voice) {
    const int channel = allocator.owner[voice];
    voiceModulation[voice].apply(modSources(voice, channel), voiceParams[voice]);
}

// A program without a patch keeps the channel silent: its parameters are all 0.
void Synth::buildChannelParams(int channel) {
    channelModulation[channel].apply(modSources(allocator.lastVoice[channel], channel),
                                     slots[planSlot].params[channel]);
}

// ---------------------------------------------------------------------------------------------
// Global effects and queries

void Synth::applyGlobalParams(const uint8_t* body) {
    ScopedSynthFpMode fpMode;
    for (int i = 0; i < kGlobalParamCount; ++i) globalParams[i] = body[i];
    setUpGlobalEffects();
}

void Synth::setUpGlobalEffects() {
    reverb.setParams(paramsOf<kReverbParams>(globalParams), rate);
    globalDelay.setParams(paramsOf<kGlobalDelayParams>(globalParams), rate);
    masterCompressor.setParams(paramsOf<kMasterCompressorParams>(globalParams), rate);
    masterCut.setParams(globalParams[kGlobalMasterLowCut], globalParams[kGlobalMasterHighCut], rate);
}

void Synth::countVoices(int counts[17]) const { allocator.count(counts); }

void Synth::getChannelPrograms(int programs[16]) const {
    for (int c = 0; c < kChannelCount; ++c) programs[c] = controls[c].program;
}

}  // namespace vesperine
