// `songtool play`: plays a song image in real time through the AudioStream until it has ended.
#include "tools/play_command.h"

#include "audio/audio_stream.h"
#include "player/song_player.h"
#include "tools/terminal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace vesperine {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

constexpr int kFadeMs = 150;
// What the ring holds when the player stops is heard after it, plus one fill.
constexpr auto kRingTail = std::chrono::milliseconds(372 + 42);

void showProgress(double seconds, uint64_t lengthMs) {
    long at = std::lround(std::floor(seconds)), of = long(lengthMs / 1000);
    std::fprintf(stderr, "\rplaying %ld:%02ld / %ld:%02ld ", at / 60, at % 60, of / 60, of % 60);
    std::fflush(stderr);
}

}  // namespace

int playCommand(const uint8_t* image, size_t size, const char* name) {
    using namespace std::chrono;
    AudioStream stream;
    bool sound = stream.open(image, size, 0);
    if (!stream.player() || !stream.player()->ready()) {
        std::fprintf(stderr, "%s: not a valid song image\n", name);
        return 1;
    }
    if (!sound) {
        std::fprintf(stderr, "%s: no sound: the default sound device could not be opened\n", name);
        return 1;
    }

    auto previous = std::signal(SIGINT, onInterrupt);

    const bool progress = stderrIsTerminal();
    const uint64_t lengthMs = stream.player()->lengthMs();
    stream.playFrom(0);
    // The first frames are heard one ring after they are rendered.
    const auto heardFrom = steady_clock::now() + milliseconds(372);
    while (stream.isPlaying() && !gInterrupted) {
        std::this_thread::sleep_for(milliseconds(50));
        if (progress)
            showProgress(std::max(0.0, duration<double>(steady_clock::now() - heardFrom).count()),
                         lengthMs);
    }
    const bool interrupted = gInterrupted != 0;
    if (interrupted) {
        stream.stop(kFadeMs);
        std::this_thread::sleep_for(milliseconds(kFadeMs));
    }
    std::this_thread::sleep_for(kRingTail);
    stream.close();
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
    if (progress) std::fprintf(stderr, "\n");
    return interrupted ? 130 : 0;
}

}  // namespace vesperine
