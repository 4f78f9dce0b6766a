// The built-in song's reverb tail after its last event costs no more per block than silence:
// states that decay toward zero never become subnormal floats.
#include "data/builtin_song.h"
#include "player/song_image.h"
#include "player/song_player.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vesperine;

namespace {

constexpr uint32_t kBlock = 128;
constexpr int kMeasuredBlocks = 3445;  // ten seconds at 44100 Hz

// Renders from the song's last event on until `seconds` into its tail, untimed.
void toTail(SongPlayer& player, float* buffer, int seconds) {
    player.open(kBuiltinSong, kBuiltinSongSize, 44100);
    player.playFrom(static_cast<int32_t>(player.lengthMs()));
    while (player.state() == PlayerState::Playing) player.render(buffer, kBlock, false);
    for (long i = 0; i < seconds * 44100L / kBlock; ++i) player.render(buffer, kBlock, false);
}

void perBlock(benchmark::State& state) {
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMeasuredBlocks,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ten seconds of the tail, from `range(0)` seconds after the last event.
void songTail(benchmark::State& state) {
    auto player = std::make_unique<SongPlayer>();
    float buffer[2 * kBlock];
    for (auto _ : state) {
        state.PauseTiming();
        toTail(*player, buffer, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < kMeasuredBlocks; ++i) player->render(buffer, kBlock, false);
        benchmark::DoNotOptimize(buffer);
    }
    perBlock(state);
}

// Ten seconds of the same synthesizer, set up with the song's patches and effects, that has
// never played a note.
void silence(benchmark::State& state) {
    auto image = std::make_unique<SongImage>();
    parseSong(kBuiltinSong, kBuiltinSongSize, *image);
    auto synth = std::make_unique<Synth>();
    float buffer[2 * kBlock];
    for (auto _ : state) {
        state.PauseTiming();
        synth->init(image->patchMap, 44100);
        synth->applyGlobalParams(image->globals);
        synth->speechState().setTexts(image->speechTexts);
        state.ResumeTiming();
        for (int i = 0; i < kMeasuredBlocks; ++i) synth->render(buffer, kBlock, nullptr, 0);
        benchmark::DoNotOptimize(buffer);
    }
    perBlock(state);
}

}  // namespace

BENCHMARK(songTail)->Arg(0)->Arg(10)->Arg(60)->Arg(300)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(silence)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
