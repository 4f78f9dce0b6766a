// Render speed of sixteen sounding voices, plain, with voice units, and with every effect.
#include "player/song_player.h"
#include "tools/songwrite/song_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vesperine;
using namespace vesperine::songwrite;

namespace {

enum Load { kOscillators, kVoiceUnits, kEverything };

std::array<uint8_t, 88> patchFor(Load load) {
    std::array<uint8_t, 88> p{};
    p[0] = 64; p[1] = 64;
    const uint8_t waves[3] = {1, 2, 3};
    for (int o = 0; o < 3; ++o) {
        p[2 + 6 * o] = waves[o];
        p[4 + 6 * o] = 64; p[5 + 6 * o] = static_cast<uint8_t>(60 + 4 * o);
        p[6 + 6 * o] = 40; p[7 + 6 * o] = 60;
    }
    p[27] = 64; p[29] = 32; p[30] = 127; p[31] = 64;
    p[32] = 10; p[33] = 60; p[34] = 100; p[35] = 64; p[36] = 40; p[37] = 100;
    p[59] = 100; p[72] = 64; p[87] = 64;
    if (load >= kVoiceUnits) {
        p[20] = 6; p[21] = 80; p[22] = 60;   // ladder low-pass
        p[23] = 2; p[24] = 70; p[25] = 90;   // state-variable band-pass, in parallel
        p[26] = 2;
        p[28] = 1; p[29] = 48;               // arctangent shaper
        p[44] = 3; p[47] = 64; p[50] = 20;   // LFO 1: sine
        p[51] = 1; p[54] = 40; p[57] = 30;   // LFO 2: triangle
    }
    if (load == kEverything) {
        p[64] = 40; p[65] = 30;                               // reverb and delay sends
        p[67] = 40;                                           // bass boost
        p[68] = 5; p[69] = 32; p[70] = 100; p[71] = 20;       // channel filter distortion
        p[72] = 90; p[73] = 70; p[74] = 20; p[75] = 30; p[76] = 50; p[77] = 40; p[78] = 32;
        p[79] = 2; p[80] = 1; p[82] = 5; p[83] = 90; p[84] = 64; p[85] = 20; p[86] = 60; p[87] = 64;
    }
    return p;
}

std::vector<uint8_t> songFor(Load load) {
    Song s;
    s.ticksPerQuarter = 96;
    s.globals = {50, 100, 40, 64, 80, 80, 40, 50, 10, 8, 40, 10, 110, 2, 1, 0, 2, 100, 60, 20, 70, 64};
    if (load != kEverything) s.globals[1] = 0, s.globals[4] = 64, s.globals[13] = 0;
    s.patches = {patchBody(patchFor(load), 16, {{0, 127, 37}})};
    // Sixteen notes held on eight channels for a minute.
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 2; ++k) s.channels[c].notes.push_back({0, static_cast<uint8_t>(40 + 5 * c + 7 * k), 100});
    s.channels[0].notes.push_back({96 * 120, 40, 0});
    s.endTime = 96 * 120;
    return writeSong(s);
}

void renderSong(benchmark::State& state) {
    const auto image = songFor(static_cast<Load>(state.range(0)));
    auto player = std::make_unique<SongPlayer>();
    player->open(image.data(), image.size(), 44100);
    player->playFrom(0);
    std::vector<float> buffer(2 * 4096);
    int64_t frames = 0;
    for (auto _ : state) {
        player->render(buffer.data(), 4096, false);
        benchmark::DoNotOptimize(buffer.data());
        frames += 4096;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(frames) * 16, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(renderSong)->Arg(kOscillators)->Arg(kVoiceUnits)->Arg(kEverything)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
