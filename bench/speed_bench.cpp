// The figures of the README's speed section: the built-in song's wall-clock and CPU time on one,
// two and four threads, its cost at three sample rates, and how many full-chain voices render
// in real time within half of one core.
#include "data/builtin_song.h"
#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_player.h"
#include "synth/param_layout.h"
#include "synth/voice.h"
#include "tools/songwrite/song_writer.h"

#include <benchmark/benchmark.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vesperine;
using namespace vesperine::songwrite;

namespace {

// Which voice render the figures come from.
const char* laneRegisters() { return avx2LanesAvailable() ? "AVX2 lanes" : "SSE2 lanes"; }

// The CPU time of the whole process so far, every thread's, user and system.
double processCpuSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

// The whole built-in song into a WAV file, as `songtool render` does, on 1, 2 or 4 threads:
// the wall-clock time (Time) and the process's CPU time (CPU) of one render, and the CPU time
// per second of song, so that what the other threads save and what they cost show side by side.
void builtinSong(benchmark::State& state) {
    auto player = std::make_unique<SongPlayer>();
    player->open(kBuiltinSong, kBuiltinSongSize, 44100);
    player->setRenderThreads(static_cast<int>(state.range(0)));
    const std::string path = "/tmp/vesperine-speed-bench.wav";
    double seconds = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        if (!player->renderToWave(path.c_str())) state.SkipWithError("cannot write the WAV file");
        seconds += player->lengthMs() / 1000.0;
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    std::remove(path.c_str());
    state.counters["realtime_factor"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_song_second"] = benchmark::Counter(seconds > 0 ? 1000.0 * cpu / seconds : 0.0);
    state.SetLabel(laneRegisters());
}

// A full-chain voice: three oscillators (triangle, pulse, sine), a ladder and a state-variable
// filter in parallel, the arctangent distortion, both LFOs moving nothing; held at sustain.
// The channel effects are off (dry chorus, bypassed compressor, no bass boost or sends).
std::array<uint8_t, kPatchParamCount> fullChainPatch() {
    std::array<uint8_t, kPatchParamCount> p{};
    p[kVoicePan] = 64;
    p[kVoiceTranspose] = 64;
    const uint8_t waves[3] = {1, 2, 3};
    for (int o = 0; o < 3; ++o) {
        const ParamSlice s = kOscillatorParams[o];
        p[s[kOscWaveform]] = waves[o];
        p[s[kOscCoarse]] = 64;
        p[s[kOscFine]] = static_cast<uint8_t>(60 + 4 * o);
        p[s[kOscColor]] = 40;
        p[s[kOscLevel]] = 60;
    }
    p[kFilter1Params[kFilterMode]] = 6;
    p[kFilter1Params[kFilterCutoff]] = 80;
    p[kFilter1Params[kFilterResonance]] = 60;
    p[kFilter2Params[kFilterMode]] = 2;
    p[kFilter2Params[kFilterCutoff]] = 70;
    p[kFilter2Params[kFilterResonance]] = 90;
    p[kVoiceFilterRouting] = 2;
    p[kVoiceFilterBalance] = 64;
    p[kVoiceDistortionParams[kDistortionMode]] = 1;
    p[kVoiceDistortionParams[kDistortionDrive]] = 48;
    p[kVoiceDistortionParams[kDistortionValueA]] = 127;
    p[kVoiceDistortionParams[kDistortionValueB]] = 64;
    const uint8_t env[kEnvParamCount] = {10, 60, 100, 64, 40, 100};
    for (int i = 0; i < kEnvParamCount; ++i) p[kEnvelope1Params[i]] = env[i];
    p[kLfo1Params[kLfoShape]] = 3;
    p[kLfo1Params[kLfoRate]] = 64;
    p[kLfo2Params[kLfoShape]] = 1;
    p[kLfo2Params[kLfoRate]] = 40;
    p[patchByteOfChannelParam(kChannelVolume)] = 100;
    p[patchByteOfChannelParam(kChorusParams[kDelayWet])] = 64;
    p[patchByteOfChannelParam(kChannelCompressorParams[kCompOutput])] = 64;
    return p;
}

// The whole built-in song on one thread at a sample rate: the cost of each rate, as CPU time
// per second of song (a block holds more frames at a higher rate, so the cost grows with it).
void builtinSongAtRate(benchmark::State& state) {
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    auto player = std::make_unique<SongPlayer>();
    player->open(kBuiltinSong, kBuiltinSongSize, rate);
    player->playFrom(0);
    std::vector<float> buffer(2 * 4096);
    double seconds = 0;
    for (auto _ : state) {
        player->playFrom(0);
        for (uint64_t frames = 0; frames < player->lengthFrames(); frames += 4096)
            player->render(buffer.data(), 4096, false);
        benchmark::DoNotOptimize(buffer.data());
        seconds += static_cast<double>(player->lengthFrames()) / rate;
    }
    state.counters["cpu_per_song_second"] = benchmark::Counter(
        seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(laneRegisters());
}

// The reset message after a minute of the built-in song, with the lines that sounded since the
// last reset (the echo, the reverb, the compressors that ran) to clear again each time; against
// a whole set-up (init), which clears every line of the instance.
void resetAfterPlaying(benchmark::State& state) {
    auto image = std::make_unique<SongImage>();
    parseSong(kBuiltinSong, kBuiltinSongSize, *image);
    const SoundSet sound = soundSetOf(*image);
    auto synth = std::make_unique<Synth>();
    Sequencer sequencer(*image, sound, *synth);
    sequencer.setSampleRate(44100);
    sequencer.rewind();
    SongCursor cursor(*synth, sequencer);
    std::vector<float> buffer(2 * 44100);
    for (int second = 0; second < 60; ++second) cursor.render(buffer.data(), 44100);
    const bool whole = state.range(0) != 0;
    const uint8_t packet[] = {0xFF, 0xFD};
    for (auto _ : state) {
        state.PauseTiming();
        synth->render(buffer.data(), 44100, nullptr, 0);  // a second after the reset: lines to clear
        state.ResumeTiming();
        if (whole) synth->init(sound, 44100);
        else synth->processEvents(packet, sizeof packet);
    }
    state.SetLabel(whole ? "init" : "reset message");
}

// 64 held notes, four per channel, for two minutes.
std::vector<uint8_t> fullChainSong() {
    Song s;
    s.ticksPerQuarter = 96;
    // Reverb silent, echo dry, master cut open, master compressor bypassed.
    s.globals = {63, 0, 0, 0, 64, 64, 0, 0, 0, 0, 64, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 64};
    s.patches = {patchBody(fullChainPatch(), 8, {{0, 127, kEnvelope1Params[kEnvAmount]}})};
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 4; ++k)
            s.channels[c].notes.push_back({0, static_cast<uint8_t>(36 + 3 * c + 7 * k), 100});
    s.channels[0].notes.push_back({96 * 240, 36, 0});
    s.endTime = 96 * 240;
    return writeSong(s);
}

// One thread, as the real-time worker renders: CPU time per voice-sample, and the voices that
// this allows within half of one core at 44100 Hz.
void fullChainVoices(benchmark::State& state) {
    const auto image = fullChainSong();
    auto player = std::make_unique<SongPlayer>();
    player->open(image.data(), image.size(), 44100);
    player->playFrom(0);
    std::vector<float> buffer(2 * 4096);
    player->render(buffer.data(), 4096, false);  // past the attack
    int64_t frames = 0;
    for (auto _ : state) {
        player->render(buffer.data(), 4096, false);
        benchmark::DoNotOptimize(buffer.data());
        frames += 4096;
    }
    const double voiceSamples = static_cast<double>(frames) * 64;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // voices = 0.5 s of CPU per second / (seconds per voice-sample x 44100 samples per second)
    state.counters["voices_at_half_core"] =
        benchmark::Counter(voiceSamples * 0.5 / 44100.0, benchmark::Counter::kIsRate);
    state.SetLabel(laneRegisters());
}

}  // namespace

BENCHMARK(builtinSong)->Arg(1)->Arg(2)->Arg(4)->ArgName("threads")->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(builtinSongAtRate)->Arg(44100)->Arg(48000)->Arg(96000)->ArgName("rate")->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(fullChainVoices)->Unit(benchmark::kMillisecond);
BENCHMARK(resetAfterPlaying)->Arg(0)->Arg(1)->ArgName("init")->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
