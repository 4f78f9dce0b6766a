// The synthesizer instance: 64 voices, 16 channels, global effects and the block render loop.
#include "synth/synth.h"

#include "synth/fp_mode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesperine {

namespace {

constexpr float kPeakDecay = 0.9999f;

}  // namespace

bool Synth::init(const SoundSet& sound, int sampleRate) {
    const bool supported = init(sound.patchMap(), sampleRate);
    applyGlobalParams(sound.globals());
    speech.setTexts(sound.texts().data());
    return supported;
}

bool Synth::init(const PatchMap& mapIn, int requestedRate) {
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
    reverb.init();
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
// Events

void Synth::processEvents(const uint8_t* packet, size_t size) {
    if (!packet) return;
    ScopedSynthFpMode fpMode;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t byte = packet[pos];
        if (byte & 0x80) {
            if (byte == 0xFD) return;
            runningStatus = byte;
            ++pos;
            if (byte >= 0xF0) {
                if (byte == 0xFF) reset();
                continue;  // system messages carry no data
            }
        } else if (!(runningStatus & 0x80)) {
            return;  // data before any status since init
        } else if (runningStatus >= 0xF0) {
            ++pos;  // a stray data byte after a system status is skipped
            continue;
        }
        const int kind = runningStatus & 0xF0;
        const int channel = runningStatus & 0x0F;
        const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (size - pos < dataBytes) return;  // incomplete message at the end
        const uint8_t a = packet[pos];
        const uint8_t b = dataBytes == 2 ? packet[pos + 1] : 0;
        pos += dataBytes;
        switch (kind) {
            case 0x80: noteOff(channel, a); break;
            case 0x90: b ? noteOn(channel, a, b) : noteOff(channel, a); break;
            case 0xB0: controlChange(channel, a, b); break;
            case 0xC0: programChange(channel, a & 0x7F); break;
            default: break;  // poly pressure, channel pressure, pitch bend: ignored
        }
    }
}

void Synth::noteOff(int channel, int note) {
    if (channel == kSpeechChannel) speech.noteOff();
    for (int v = 0; v < kVoiceCount; ++v) {
        if (allocator.owns(channel, v) && voices[v].note == note && voices[v].gate) {
            voices[v].release();
            return;
        }
    }
}

void Synth::noteOn(int channel, int note, int velocity) {
    if (channel == kSpeechChannel) speech.noteOn();
    const uint8_t* patch = patchMap.patch(controls[channel].program);
    if (!patch || patch[kPatchPolyphony] == 0) return;  // nothing to play it with
    const int v = allocator.choose(channel, patch[kPatchPolyphony], voices);
    allocator.take(v, channel);
    voiceModulation[v].load(patch, 0);
    buildVoiceParams(v);
    voices[v].setParams(voiceParams[v], rate);
    voices[v].noteOn(note, velocity, rate);
}

void Synth::controlChange(int channel, int controller, int value) {
    if (controller >= 1 && controller <= 7) {
        controls[channel].controllers[controller - 1] = static_cast<uint8_t>(value);
        if (channel == kSpeechChannel) speech.controller(controller, value);
    } else if (controller == 120) {
        for (int v = 0; v < kVoiceCount; ++v) {
            if (!allocator.owns(channel, v)) continue;
            voices[v].reset(seeds);
            allocator.release(v);
        }
    } else if (controller >= 123) {
        if (channel == kSpeechChannel) speech.noteOff();
        for (int v = 0; v < kVoiceCount; ++v)
            if (allocator.owns(channel, v)) voices[v].release();
    }
}

void Synth::programChange(int channel, int program) {
    if (program != controls[channel].program) {
        controls[channel].program = static_cast<uint8_t>(program);
        loadProgramModulation(channel);
        for (int v = 0; v < kVoiceCount; ++v)
            if (allocator.owns(channel, v)) allocator.release(v);
    }
    for (int k = 0; k < 6; ++k) controls[channel].controllers[k] = 0;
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
// Rendering

void Synth::setMeters(bool on) {
    setup.meters = on;
    if (on) return;
    for (float* level : channelLevels) level[0] = level[1] = 0.0f;
    masterLevels[0] = masterLevels[1] = 0.0f;
}

void Synth::updateLevels(const float* stereo, int n, float* levels) const {
    updateLevels(&stereo, 1, n, &levels);
}

// Up to four meters side by side: two buffers' left and right per register, loaded a frame
// (8 bytes) at a time; each lane performs what one side of one meter would alone.
void Synth::updateLevels(const float* const* stereo, int count, int n, float* const* levels) const {
    if (!setup.meters) return;
    const float* from[4];
    for (int k = 0; k < 4; ++k) from[k] = stereo[k < count ? k : 0];
    auto frames = [&](int r, int i) { return loadFrames(from[2 * r] + 2 * i, from[2 * r + 1] + 2 * i); };
    FloatX4 level[2];
    if (meterMode == 0) {
        for (int k = 0; k < 4; ++k) {
            const float* at = levels[k < count ? k : 0];
            level[k / 2][2 * (k % 2)] = at[0];
            level[k / 2][2 * (k % 2) + 1] = at[1];
        }
        FloatX4 l0 = level[0], l1 = level[1];
        const auto magnitude = [](FloatX4 x) { return asFloat(asBits(x) & 0x7FFFFFFFu); };
        for (int i = 0; i < n; ++i) {
            const FloatX4 x0 = magnitude(frames(0, i)), x1 = magnitude(frames(1, i));
            l0 = select(l0 < x0, x0, l0) * kPeakDecay;  // std::max(level, |x|)
            l1 = select(l1 < x1, x1, l1) * kPeakDecay;
        }
        level[0] = l0;
        level[1] = l1;
    } else {
        FloatX4 s0 = splat<FloatX4>(0.0f), s1 = splat<FloatX4>(0.0f);
        for (int i = 0; i < n; ++i) {
            const FloatX4 x0 = frames(0, i), x1 = frames(1, i);
            s0 += x0 * x0;
            s1 += x1 * x1;
        }
        level[0] = s0 / static_cast<float>(n);
        level[1] = s1 / static_cast<float>(n);
    }
    for (int k = 0; k < count; ++k) {
        levels[k][0] = level[k / 2][2 * (k % 2)];
        levels[k][1] = level[k / 2][2 * (k % 2) + 1];
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

void Synth::applyGlobalParams(const uint8_t* body) {
    for (int i = 0; i < kGlobalParamCount; ++i) globalParams[i] = body[i];
    setUpGlobalEffects();
}

void Synth::setUpGlobalEffects() {
    reverb.setParams(paramsOf<kReverbParams>(globalParams), rate);
    globalDelay.setParams(paramsOf<kGlobalDelayParams>(globalParams), rate);
    masterCompressor.setParams(paramsOf<kMasterCompressorParams>(globalParams), rate);
    masterCut.setParams(globalParams[kGlobalMasterLowCut], globalParams[kGlobalMasterHighCut], rate);
}

void Synth::getChannelLevels(int channel, float* left, float* right) const {
    *left = channelLevels[channel][0];
    *right = channelLevels[channel][1];
}

void Synth::getMasterLevels(float* left, float* right) const {
    *left = masterLevels[0];
    *right = masterLevels[1];
}

void Synth::countVoices(int counts[17]) const { allocator.count(counts); }

void Synth::getChannelPrograms(int programs[16]) const {
    for (int c = 0; c < kChannelCount; ++c) programs[c] = controls[c].program;
}

}  // namespace vesperine
