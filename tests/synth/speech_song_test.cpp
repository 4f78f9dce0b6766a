// The speech generator on channel 15 inside the synthesizer: formants of rendered vowels.
#include "player/song_player.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Rendered output of channel 15 playing a 110 Hz sawtooth under a spoken text.
std::vector<float> speak(const std::string& text, int formantShift, uint32_t frames,
                         uint8_t pan = 64) {
    Song s = baseSong();
    s.globals = neutralGlobals();
    auto p = steadyParams(1);  // falling sawtooth: every harmonic
    p[kVoicePan] = pan;
    s.patches = {songwrite::patchBody(p, 4, {})};
    s.speech = {text};
    addNote(s, 15, 0, 57, 100);
    if (formantShift >= 0) s.channels[15].controllers[4].push_back({0, static_cast<uint8_t>(formantShift)});
    addNote(s, 15, 96 * 40, 57, 0);
    const auto image = songwrite::writeSong(s);
    auto player = std::make_unique<SongPlayer>();
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    player->playFrom(0);
    std::vector<float> out(2 * static_cast<size_t>(frames));
    player->render(out.data(), frames, false);
    return out;
}

// Amplitude of the left side at one frequency (a single DFT bin over a Hann window).
double amplitudeAt(const std::vector<float>& stereo, size_t from, size_t n, double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
        const double a = 2 * std::numbers::pi * hz * i / 44100.0;
        re += w * stereo[2 * (from + i)] * std::cos(a);
        im += w * stereo[2 * (from + i)] * std::sin(a);
    }
    return std::hypot(re, im);
}

// The harmonic of 110 Hz with the most energy between lo and hi.
double strongestHarmonic(const std::vector<float>& out, double lo, double hi) {
    double best = 0, bestHz = 0;
    for (double hz = 110; hz <= hi; hz += 110) {
        if (hz < lo) continue;
        const double a = amplitudeAt(out, 22050, 16384, hz);
        if (a > best) best = a, bestHz = hz;
    }
    return bestHz;
}

}  // namespace

TEST(SpeechSong, VowelsShowTheirFormants) {
    struct Case { const char* text; int shift; double lo, hi, near, tolerance; };
    const Case cases[] = {
        {"aa", -1, 400, 1400, 840, 120},     // first formants near 790 and 880 Hz
        {"iy", -1, 1500, 3500, 2320, 250},   // second formant near 2320 Hz
        {"iy", 127, 1500, 4500, 2320 * 1.406, 350},
        {"aa", 127, 400, 2000, 840 * 1.406, 170},
    };
    for (const Case& c : cases) {
        const auto out = speak(c.text, c.shift, 22050 + 16384);
        EXPECT_NEAR(strongestHarmonic(out, c.lo, c.hi), c.near, c.tolerance) << c.text << " " << c.shift;
    }
}

TEST(SpeechSong, OutputReplacesTheVoicesStereoImage) {
    const auto out = speak("aa", -1, 8192, 0);  // the voice itself is panned hard left
    double energy = 0;
    for (size_t i = 4096; i < 8192; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << i;  // mono output on both sides
        energy += out[2 * i] * out[2 * i];
    }
    EXPECT_GT(energy, 1e-3);
}

TEST(SpeechSong, SentencePacedByNotes) {
    // Nine words, each released by a note-on and held until its note-off.
    Song s = baseSong();
    s.globals = neutralGlobals();
    auto p = steadyParams(1);
    // A short release: final consonants after a note-off still sound.
    p[kEnvelope1Params[kEnvRelease]] = 16;
    s.patches = {songwrite::patchBody(p, 4, {})};
    s.speech = {"!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g "};
    const uint8_t pitches[] = {57, 59, 60, 57, 55, 57, 59, 57, 52, 50, 57};
    // A silent event at tick 0 starts the song, so the reader meets the first "!" before the
    // first word's note; each word's last phonemes need a little time after its note-off.
    addNote(s, 0, 0, 60, 1, 1);
    uint32_t tick = 96;
    for (uint8_t pitch : pitches) {  // "over" and "lazy" take two notes each
        addNote(s, 15, tick, pitch, 100, 60);
        tick += 96;
    }
    const auto image = songwrite::writeSong(s);
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(image.data(), image.size(), 44100));
    if (const char* path = std::getenv("VESPERINE_SPEECH_WAV")) player->renderToWave(path);
    player->playFrom(0);
    const uint32_t frames = 12 * 22050;
    std::vector<float> out(2 * frames);
    player->render(out.data(), frames, false);
    // The file starts at the first note; every held note is heard through the speech.
    for (int n = 0; n < 11; ++n) {
        double held = 0;
        for (uint32_t i = 0; i < 10000; ++i) {
            const float a = out[2 * ((n + 1) * 22050 + 500 + i)];
            held += a * a;
        }
        EXPECT_GT(held / 10000, 1e-5) << "note " << n;  // a missed word is below 1e-10
    }
}
