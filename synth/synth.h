// The synthesizer instance: 64 voices, 16 channels, global effects and the block render loop.
// Its members are defined by concern: synth.cpp (set-up, reset, sound sets, the parameters
// built from the patches and their modulation, the global effects), midi_input.cpp
// (processEvents and its messages), block_schedule.cpp (render: a block's set-up and plan, and
// what runs on the caller, as jobs or beside the next block), block_mix.cpp (the signal work of
// the voices, the channel chains, the buses and the master chain) and meters.cpp (the levels).
#pragma once

#include "synth/block_jobs.h"
#include "synth/block_plan.h"
#include "synth/fx/compressor.h"
#include "synth/fx/master_cut.h"
#include "synth/fx/mod_delay.h"
#include "synth/fx/reverb.h"
#include "synth/modulation.h"
#include "synth/patch_map.h"
#include "synth/sound_set.h"
#include "synth/speech/speech_generator.h"
#include "synth/synth_channel.h"
#include "synth/units/synth_math.h"
#include "synth/voice.h"
#include "synth/voice_allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vesperine {

inline constexpr int kSpeechChannel = 15;
inline constexpr int kMaxWorkers = 8;  // threads a block runner may lend, the caller's included
inline constexpr int kGlobalDelayLength = 32768;
static_assert((kGlobalDelayLength & (kGlobalDelayLength - 1)) == 0);

struct ChannelControls {
    uint8_t program;
    uint8_t controllers[7];  // controllers 1..7
};

// One fixed-size record: nothing in it allocates. Entry points must not overlap.
struct Synth {
    // Clears the whole instance and sets it up for a sample rate with a sound: its patches,
    // global effects and speech texts. The set must outlive the instance's use of it (until
    // another is used). False for a rate outside kMinSampleRate..kMaxSampleRate, which is set
    // up at the nearest of those instead.
    bool init(const SoundSet& sound, int sampleRate);
    // The same with the patch map alone: global parameters 0 and no texts until
    // applyGlobalParams and the speech generator's setTexts.
    bool init(const PatchMap& patchMap, int sampleRate);
    // Between two blocks, on the thread that renders: another sound takes over. Sounding notes
    // go on with their program's patch in the new set (those whose program it lacks, with the
    // patch they have), the channels take their programs' new patches, the global effects
    // their new parameters, and the speech generator its new texts from where it reads. Nothing
    // is allocated or cleared; afterwards nothing refers to the set used before.
    void useSoundSet(const SoundSet& sound);
    // Back to the state right after set-up, with the same sound (the reset message): voices,
    // channels, effects, controllers and meters. Clears only the lines that have sounded since
    // they were last cleared, so that it is cheap enough for the audio thread.
    void reset();
    // Delivers frames: interleaved into outA when outB is null, otherwise left into outA and
    // right into outB; added to what the outputs hold when `add` is nonzero.
    void render(float* outA, int frameCount, float* outB, int add);
    // Applies one packet of channel messages ending with 0xFD; never reads past `size` bytes.
    void processEvents(const uint8_t* packet, size_t size);
    // The first kGlobalParamCount bytes of the GlobalParams body.
    void applyGlobalParams(const uint8_t* body);
    void setMeterMode(int flag) { meterMode = flag; }
    // Channels whose bit is set (bit c for channel c) still play and feed the aux buses, but
    // reach neither the main mix nor the reverb and delay sends. Cleared by init.
    void setMutedChannels(uint16_t mask) { mutedChannels = mask; }
    void getChannelLevels(int channel, float* left, float* right) const;
    void getMasterLevels(float* left, float* right) const;
    void countVoices(int counts[17]) const;
    void getChannelPrograms(int programs[16]) const;
    static int instanceSize() { return static_cast<int>(sizeof(Synth)); }
    int blockLength() const { return rate.blockLength; }
    const RateConstants& rateConstants() const { return rate; }
    SpeechGenerator& speechState() { return speech; }

    // How blocks are computed; the bytes are the same either way. Kept by init.
    struct RenderSetup {
        int32_t voiceLanes = 8;         // voices side by side in SIMD lanes: 8, 4, or 1 (one by one)
        bool avx2Lanes = avx2LanesAvailable();  // eight lanes in AVX registers, where there are
        BlockRunner* runner = nullptr;  // threads for the independent jobs of a block
        bool meters = true;  // the channel and master levels follow the sound
    };
    void setVoiceLanes(int lanes) { setup.voiceLanes = lanes <= 1 ? 1 : lanes <= 4 ? 4 : 8; }
    void setAvx2Lanes(bool on) { setup.avx2Lanes = on && avx2LanesAvailable(); }
    // A runner with more than kMaxWorkers workers is not used. Null: this thread alone.
    void setRunner(BlockRunner* runner) { setup.runner = runner; }
    // Off for a render that nobody watches: the levels read 0 until the meters are on again.
    void setMeters(bool on);
    // Where the random LFO shape's seeds come from at set-up and at all-sound-off (a clock by
    // default); kept by init.
    void setSeedSource(const SeedSource& source) { seeds = source; }

    PatchMap patchMap;
    uint32_t runningStatus;
    int32_t sampleRate;
    RateConstants rate;
    VoiceAllocator allocator;
    int32_t framesLeft;
    ChannelControls controls[kChannelCount];
    VoiceParams voiceParams[kVoiceCount];
    ParamModulation<kVoiceParamCount> voiceModulation[kVoiceCount];        // the note's patch
    ParamModulation<kChannelParamCount> channelModulation[kChannelCount];  // the program's patch
    Voice voices[kVoiceCount];
    SynthChannel channels[kChannelCount];
    GlobalParamValues globalParams;
    Reverb reverb;
    ModDelay globalDelay;
    StereoDcBlocker masterDcBlocker;
    Compressor masterCompressor;
    MasterCut masterCut;

    float globalDelayLines[2][ModDelay::lineCapacity(kGlobalDelayLength)];
    float channelDelayLines[kChannelCount][2][kChannelDelayCapacity];
    float masterScratch[2 * kMaxBlockLength];  // the master compressor's detector
    float reverbSend[kMaxBlockLength];
    float delaySend[kMaxBlockLength];
    float mainMix[2 * kMaxBlockLength];
    float aux1[2 * kMaxBlockLength];
    float aux2[2 * kMaxBlockLength];
    float mutedMain[2 * kMaxBlockLength];  // where a muted channel's output goes
    float mutedSends[2 * kMaxBlockLength];
    SpeechGenerator speech;
    int32_t meterMode;
    float channelLevels[kChannelCount][2];
    float masterLevels[2];
    uint16_t mutedChannels;

    RenderSetup setup;
    SeedSource seeds;
    // What a block's set-up and voices leave for its channels: two of them, so that the next
    // block's may be made while the channels of this one run beside it.
    struct BlockSlot {
        BlockPlan plan;
        ChannelParams params[kChannelCount];
        // Each voice's stereo contribution to its channel's mix.
        float voiceOutputs[kVoiceCount][2 * kMaxBlockLength];
    };
    BlockSlot slots[2];
    int32_t planSlot;  // the slot of the block set up last
    // Each channel's mix, which its chain leaves as it sends it.
    float channelMixes[kChannelCount][2 * kMaxBlockLength];

private:
    // The schedule of a block (block_schedule.cpp). A block in three steps: its set-up
    // (parameters, envelopes and LFOs, the plan of which voices render together) into a fresh
    // slot; the voices that read no aux bus; then, from the slot, the channels and their sends
    // into the buses, and the master chain over those. With `onCaller`, the channels run on the
    // caller right after the block's voices: they may share out jobs and render the aux
    // readers. Beside the next block, the block has none.
    void computeBlock();
    void renderVoices(int n);
    void renderChannels(int slot, int n, int worker, bool onCaller);
    void processChannelJob(int job, int slot, int worker, int n);
    // The runner, when it lends at least one other worker and no more than kMaxWorkers in all.
    BlockRunner* sharingRunner() const;
    // The jobs go to the runner's threads when there are at least minShared (2 or more);
    // otherwise they run here, in order.
    void runJobs(BlockJobs& jobs, int count, int minShared);
    // The early voice groups of a slot, as jobs.
    struct GroupJobs final : BlockJobs {
        Synth* synth;
        int slot;
        int n;
        void run(int job, int worker) override;
    };
    // A block's channels and master chain, beside the next block's set-up and voices; it
    // writes the block's frames to `out`.
    struct ChannelStageJob final : BlockJobs {
        Synth* synth;
        int slot;
        int n;
        float* out;
        void run(int job, int worker) override;
    };
    // The independent channel chains of a slot, kDcBlockersSideBySide to a job.
    struct ChannelJobs final : BlockJobs {
        Synth* synth;
        int slot;
        int n;
        void run(int job, int worker) override;
    };

    // The signal work of a block's stages (block_mix.cpp).
    void setUpChannels(const BlockSlot& block, int n);
    void renderGroup(BlockSlot& block, const VoiceGroup& group, int worker, int n);
    void mixChannel(const BlockSlot& block, int channel, int n);
    void processChannel(const BlockSlot& block, int channel, int worker, int n);
    void processChannels(const BlockSlot& block, const uint8_t* channelList, int count, int worker, int n);
    void sendChannel(int channel, int n);
    void renderMaster(int n);
    void resetMasterChain(int n);

    // The meters (meters.cpp): count stereo buffers into as many pairs of levels, up to four.
    void updateLevels(const float* stereo, int n, float* levels) const;
    void updateLevels(const float* const* stereo, int count, int n, float* const* levels) const;

    // Parameters (synth.cpp).
    // The global parameter floats into the reverb, the delay, the master compressor and cut.
    void setUpGlobalEffects();
    void buildVoiceParams(int voice);
    void buildChannelParams(int channel);
    // The channel's entries from its program's patch: at set-up and at each program change.
    void loadProgramModulation(int channel);
    ModSourceValues modSources(int voice, int channel) const;

    float chainScratch[kMaxWorkers][2 * kMaxBlockLength];  // the channel compressors' detectors
    VoiceScratch<FloatX8> wideScratch[kMaxWorkers];
    VoiceScratch<FloatX4> laneScratch[kMaxWorkers];
    VoiceScratch<float> singleScratch[kMaxWorkers];
    bool channelSounds[kChannelCount];           // the chain did not diverge in this block

    // The messages of a packet (midi_input.cpp).
    void noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);
    void controlChange(int channel, int controller, int value);
    void programChange(int channel, int program);
};

}  // namespace vesperine
