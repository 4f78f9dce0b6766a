// The block's signal work: voice groups into their outputs, each channel's voices summed and
// run through its chain into the buses, and the master chain over the main mix.
#include "synth/synth.h"

#include <algorithm>

namespace vesperine {

// The channels' parameters from the slot, and the buses cleared for their sends.
void Synth::setUpChannels(const BlockSlot& block, int n) {
    for (int c = 0; c < kChannelCount; ++c) channels[c].setParams(block.params[c], rate);
    speech.updateBlock();
    std::fill(mainMix, mainMix + 2 * n, 0.0f);
    std::fill(reverbSend, reverbSend + n, 0.0f);
    std::fill(delaySend, delaySend + n, 0.0f);
    std::fill(aux1, aux1 + 2 * n, 0.0f);
    std::fill(aux2, aux2 + 2 * n, 0.0f);
    if (mutedChannels) {  // muted channels send into these; they are never read
        std::fill(mutedMain, mutedMain + 2 * n, 0.0f);
        std::fill(mutedSends, mutedSends + 2 * kMaxBlockLength, 0.0f);
    }
}

// A group's voices side by side, each into its output in the slot.
void Synth::renderGroup(BlockSlot& block, const VoiceGroup& group, int worker, int n) {
    Voice* members[8];
    float* outputs[8];
    for (int k = 0; k < group.count; ++k) {
        const int v = block.plan.sortedVoices[group.first + k];
        members[k] = &voices[v];
        outputs[k] = block.voiceOutputs[v];
    }
    // Every width and either instruction set give the same bytes; the narrowest width that
    // holds the group does least work.
    auto render = [&](auto& scratch) {
#if VESPERINE_AVX2_LANES
        if (setup.avx2Lanes) {
            renderVoiceLanesAvx2(members, group.count, n, scratch, aux1, aux2, outputs);
            return;
        }
#endif
        renderVoiceLanes(members, group.count, n, scratch, aux1, aux2, outputs);
    };
    if (group.count == 1)
        render(singleScratch[worker]);
    else if (group.count <= 4)
        render(laneScratch[worker]);
    else
        render(wideScratch[worker]);
}

// Sums the channel's voices in voice order and runs the speech generator over them.
void Synth::mixChannel(const BlockSlot& block, int c, int n) {
    float* x = channelMixes[c];
    std::fill(x, x + 2 * n, 0.0f);
    for (int k = 0; k < block.plan.channelVoiceCount[c]; ++k) {  // in voice order
        const float* y = block.voiceOutputs[block.plan.channelVoices[c][k]];
        for (int i = 0; i < 2 * n; ++i) x[i] += y[i];
    }
    if (c == kSpeechChannel) speech.render(x, n);
}

// One channel's voices through its chain, after the aux buses have what it may read.
void Synth::processChannel(const BlockSlot& block, int c, int worker, int n) {
    mixChannel(block, c, n);
    channelSounds[c] = channels[c].process(channelMixes[c], n, aux1, aux2, chainScratch[worker]);
    updateLevels(channelMixes[c], n, channelLevels[c]);
}

// The chains of up to four channels that receive nothing, their DC blockers side by side.
void Synth::processChannels(const BlockSlot& block, const uint8_t* channelList, int count, int worker, int n) {
    SynthChannel* chains[kDcBlockersSideBySide] = {};
    float* mixes[kDcBlockersSideBySide] = {};
    bool sounds[kDcBlockersSideBySide] = {};
    for (int k = 0; k < count; ++k) {
        const int c = channelList[k];
        mixChannel(block, c, n);
        chains[k] = &channels[c];
        mixes[k] = channelMixes[c];
    }
    SynthChannel::processSideBySide(chains, mixes, count, n, chainScratch[worker], sounds);
    float* levels[kDcBlockersSideBySide] = {};
    for (int k = 0; k < count; ++k) {
        const int c = channelList[k];
        channelSounds[c] = sounds[k];
        levels[k] = channelLevels[c];
    }
    updateLevels(mixes, count, n, levels);
}

// A processed channel into the buses, unless its chain diverged. A muted channel still feeds
// the aux buses, but neither the main mix nor the sends.
void Synth::sendChannel(int c, int n) {
    if (!channelSounds[c]) return;
    if (mutedChannels >> c & 1)
        channels[c].send(channelMixes[c], n, {mutedMain, mutedSends, mutedSends + kMaxBlockLength, aux1, aux2});
    else
        channels[c].send(channelMixes[c], n, {mainMix, reverbSend, delaySend, aux1, aux2});
}

// The reverb and the delay add their returns into the main mix, which the master units then
// process in place.
void Synth::renderMaster(int n) {
    reverb.render(reverbSend, mainMix, n);
    globalDelay.renderAdd(delaySend, mainMix, n);
    masterDcBlocker.render(mainMix, mainMix, n, rate.dcPole);
    masterCut.render(mainMix, n);
    masterCompressor.render(mainMix, n, masterScratch);
    if (!allFinite(mainMix, 2 * n)) resetMasterChain(n);
    updateLevels(mainMix, n, masterLevels);
}

// The master units start afresh with the song's settings, and the block is silent.
void Synth::resetMasterChain(int n) {
    reverb.reset();
    globalDelay.reset();
    masterDcBlocker.reset();
    masterCompressor.init();
    masterCompressor.setParams(paramsOf<kMasterCompressorParams>(globalParams), rate);
    masterCut.reset();
    std::fill(mainMix, mainMix + 2 * n, 0.0f);
}

}  // namespace vesperine
