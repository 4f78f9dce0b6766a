// Render speed of sixteen sounding voices, plain, with voice units, and with every effect.
#include "player/song_player.h"
#include "synth/param_layout.h"
#include "tools/songwrite/song_writer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace vesperine;
using namespace vesperine::songwrite;

namespace {

// Times the rendering of a generated song in 4096-frame blocks at three loads, each adding to the
// one before. The load chooses the patch and the global block, songFor writes them with the held
// notes into a song image in memory, and renderSong opens that image and renders it block by
// block. The order of the enumerators matters, because patchFor compares them with >=.
enum Load { kOscillators, kVoiceUnits, kEverything };

// Patch byte of a channel parameter.
constexpr int ch(int channelParam) { return patchByteOfChannelParam(channelParam); }

// Starts from an all-zero patch, sets the plain sound and then layers the heavier loads on top.
// Later assignments replace earlier ones: the voice distortion drive goes from 32 to 48, and the
// chorus wet level from 64 to 90.
PatchParams patchFor(Load load) {
    PatchParams p{};
    p[kVoicePan] = 64; p[kVoiceTranspose] = 64;
    // Triangle, pulse and sine, so each oscillator runs a different waveform.
    const uint8_t waves[3] = {1, 2, 3};
    for (int o = 0; o < 3; ++o) {
        const ParamSlice osc = kOscillatorParams[o];
        p[osc[kOscWaveform]] = waves[o];
        // Fine tuning comes out as 60, 64 and 68, a different value for each oscillator.
        p[osc[kOscCoarse]] = 64; p[osc[kOscFine]] = static_cast<uint8_t>(60 + 4 * o);
        p[osc[kOscColor]] = 40; p[osc[kOscLevel]] = 60;
    }
    const ParamSlice dist = kVoiceDistortionParams, env = kEnvelope1Params;
    p[kVoiceFilterBalance] = 64;
    p[dist[kDistortionDrive]] = 32; p[dist[kDistortionValueA]] = 127; p[dist[kDistortionValueB]] = 64;
    p[env[kEnvAttack]] = 10; p[env[kEnvDecay]] = 60; p[env[kEnvSustain]] = 100;
    p[env[kEnvSustainSlope]] = 64; p[env[kEnvRelease]] = 40; p[env[kEnvAmount]] = 100;
    p[ch(kChannelVolume)] = 100;
    // 64 is the dry setting, not 0, so the zeroed patch would not leave the chorus dry.
    p[ch(kChorusParams[kDelayWet])] = 64;
    p[ch(kChannelCompressorParams[kCompOutput])] = 64;
    // Holds for kEverything too, so the full load keeps these filters, shaper and LFOs.
    if (load >= kVoiceUnits) {
        const ParamSlice f1 = kFilter1Params, f2 = kFilter2Params;
        // A ladder low-pass and a state-variable band-pass in parallel, an arctangent shaper.
        p[f1[kFilterMode]] = 6; p[f1[kFilterCutoff]] = 80; p[f1[kFilterResonance]] = 60;
        p[f2[kFilterMode]] = 2; p[f2[kFilterCutoff]] = 70; p[f2[kFilterResonance]] = 90;
        p[kVoiceFilterRouting] = 2;
        p[dist[kDistortionMode]] = 1; p[dist[kDistortionDrive]] = 48;
        const ParamSlice lfo1 = kLfo1Params, lfo2 = kLfo2Params;
        p[lfo1[kLfoShape]] = 3; p[lfo1[kLfoRate]] = 64; p[lfo1[kLfoAmount]] = 20;  // sine
        p[lfo2[kLfoShape]] = 1; p[lfo2[kLfoRate]] = 40; p[lfo2[kLfoAmount]] = 30;  // triangle
    }
    if (load == kEverything) {
        p[ch(kChannelReverbSend)] = 40; p[ch(kChannelDelaySend)] = 30;
        p[ch(kBassBoostParams[kBassBoostAmount])] = 40;
        const ParamSlice cd = kChannelDistortionParams;  // a filter mode
        p[ch(cd[kDistortionMode])] = 5; p[ch(cd[kDistortionDrive])] = 32;
        p[ch(cd[kDistortionValueA])] = 100; p[ch(cd[kDistortionValueB])] = 20;
        const ParamSlice chorus = kChorusParams;
        p[ch(chorus[kDelayWet])] = 90; p[ch(chorus[kDelayFeedback])] = 70;
        p[ch(chorus[kDelayTimeLeft])] = 20; p[ch(chorus[kDelayTimeRight])] = 30;
        p[ch(chorus[kDelayLfoRate])] = 50; p[ch(chorus[kDelayLfoDepth])] = 40;
        p[ch(chorus[kDelayLfoPhase])] = 32;
        const ParamSlice comp = kChannelCompressorParams;
        p[ch(comp[kCompMode])] = 2; p[ch(comp[kCompStereo])] = 1; p[ch(comp[kCompLookahead])] = 5;
        p[ch(comp[kCompThreshold])] = 90; p[ch(comp[kCompRatio])] = 64;
        p[ch(comp[kCompAttack])] = 20; p[ch(comp[kCompRelease])] = 60; p[ch(comp[kCompOutput])] = 64;
    }
    return p;
}

// The global block: reverb, echo and master compressor at work only with every effect.
std::vector<uint8_t> globalsFor(Load load) {
    std::array<uint8_t, kGlobalParamCount> g{};
    // Only the reverb damping, the echo's wet level and the master compressor's mode depend on
    // this; the other globals are the same at every load.
    const bool all = load == kEverything;
    g[kReverbParams[kReverbDecay]] = 50; g[kReverbParams[kReverbDamping]] = all ? 100 : 0;
    g[kReverbParams[kReverbLowCut]] = 40; g[kReverbParams[kReverbInput]] = 64;
    const ParamSlice delay = kGlobalDelayParams;
    g[delay[kDelayWet]] = all ? 80 : 64; g[delay[kDelayFeedback]] = 80;
    g[delay[kDelayTimeLeft]] = 40; g[delay[kDelayTimeRight]] = 50;
    g[delay[kDelayLfoRate]] = 10; g[delay[kDelayLfoDepth]] = 8; g[delay[kDelayLfoPhase]] = 40;
    g[kGlobalMasterLowCut] = 10; g[kGlobalMasterHighCut] = 110;
    const ParamSlice comp = kMasterCompressorParams;
    g[comp[kCompMode]] = all ? 2 : 0; g[comp[kCompStereo]] = 1; g[comp[kCompAutoGain]] = 0;
    g[comp[kCompLookahead]] = 2; g[comp[kCompThreshold]] = 100; g[comp[kCompRatio]] = 60;
    g[comp[kCompAttack]] = 20; g[comp[kCompRelease]] = 70; g[comp[kCompOutput]] = 64;
    // Array iterators do not convert to uint8_t, so these braces copy the range rather than list
    // two elements.
    return {g.begin(), g.end()};
}

// Each channel holds two keys 7 apart, and channels step by 5: 40 and 47 on channel 0, up to 75
// and 82 on channel 7.
std::vector<uint8_t> songFor(Load load) {
    Song s;
    s.ticksPerQuarter = 96;
    s.globals = globalsFor(load);
    s.patches = {patchBody(patchFor(load), 16, {{0, 127, kEnvelope1Params[kEnvAmount]}})};
    // Sixteen notes held on eight channels for a minute.
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 2; ++k) s.channels[c].notes.push_back({0, static_cast<uint8_t>(40 + 5 * c + 7 * k), 100});
    // Tick 11520, 120 quarters in, with 0 where the held notes have 100; it repeats channel 0's
    // first key at the song's end time.
    s.channels[0].notes.push_back({96 * 120, 40, 0});
    s.endTime = 96 * 120;
    return writeSong(s);
}

void renderSong(benchmark::State& state) {
    const auto image = songFor(static_cast<Load>(state.range(0)));
    auto player = std::make_unique<SongPlayer>();
    player->open(image.data(), image.size(), 44100);
    // Building, opening and starting the song stay outside the timed loop, so only render() is
    // measured.
    player->playFrom(0);
    std::vector<float> buffer(2 * 4096);
    int64_t frames = 0;
    for (auto _ : state) {
        player->render(buffer.data(), 4096, false);
        benchmark::DoNotOptimize(buffer.data());
        frames += 4096;
    }
    // Seconds of sound per second of CPU time: 100 blocks are 409600 frames or about 9.29 s, so
    // rendering them in 0.1 s gives about 93.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
    // The inverted rate is time per voice and frame, with 16 matching the notes songFor holds:
    // 409600 frames in 0.1 s give about 15 ns. Change both together.
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(frames) * 16, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Each Arg comes back through state.range(0) as a Load, so a new load needs its own Arg here.
BENCHMARK(renderSong)->Arg(kOscillators)->Arg(kVoiceUnits)->Arg(kEverything)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
