// A General MIDI file of drums, bass, chords and melody through the default bank: every note
// starts at its MIDI time and sounds at its General MIDI pitch; kick, snare and hat differ.
#include "player/song_player.h"
#include "tests/tools/smf_bytes.h"
#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesperine;
using namespace vesperine::songsource;
using vesperine::testing::Track;
using vesperine::testing::smf;

namespace {

constexpr int kTicksPerQuarter = 480;               // at 120 bpm: 45.9375 frames per tick
constexpr double kFramesPerTick = 44100.0 * 0.5 / kTicksPerQuarter;
constexpr uint32_t kSpacing = 960;                  // one note or chord per second
constexpr uint32_t kLength = 480;
constexpr size_t kLatency = 221;                    // the default bank's limiter looks 5 ms ahead

struct Note { int channel; uint32_t tick; std::vector<int> keys; };

// Drums on channel 10, a finger bass (33), a piano (0) and a saw lead (81), one after another
// so that every onset can be measured alone; the four parts together form the file.
std::vector<Note> score() {
    std::vector<Note> notes;
    const int drums[] = {36, 38, 42, 36};
    for (int i = 0; i < 4; ++i) notes.push_back({9, kSpacing * i, {drums[i]}});
    const int bass[] = {36, 43, 40};
    for (int i = 0; i < 3; ++i) notes.push_back({1, kSpacing * i, {bass[i]}});
    notes.push_back({2, 0, {60, 64, 67}});
    notes.push_back({2, 2 * kSpacing, {57, 60, 64}});
    const int melody[] = {69, 72, 76, 81};
    for (int i = 0; i < 4; ++i) notes.push_back({3, kSpacing * i, {melody[i]}});
    return notes;
}

std::vector<uint8_t> gmFile() {
    Track tempo;
    tempo.at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).at(0, {0xFF, 0x58, 4, 4, 2, 24, 8}).end();
    std::vector<Track> parts(4);
    const uint8_t programs[] = {0, 33, 0, 81};
    const int channels[] = {9, 1, 2, 3};
    for (int p = 0; p < 4; ++p) {
        struct Timed { uint32_t tick; uint8_t status, a, b; };
        std::vector<Timed> events = {{0, static_cast<uint8_t>(0xC0 | channels[p]), programs[p], 0}};
        for (const Note& n : score()) {
            if (n.channel != channels[p]) continue;
            for (int k : n.keys) events.push_back({n.tick, static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(k), 100});
            for (int k : n.keys) events.push_back({n.tick + kLength, static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(k), 64});
        }
        std::stable_sort(events.begin(), events.end(), [](const Timed& x, const Timed& y) { return x.tick < y.tick; });
        uint32_t now = 0;
        for (const Timed& e : events) {
            if ((e.status >> 4) == 0xC) parts[p].at(e.tick - now, {e.status, e.a});
            else parts[p].at(e.tick - now, {e.status, e.a, e.b});
            now = e.tick;
        }
        parts[p].end();
    }
    return smf(1, kTicksPerQuarter, {tempo, parts[0], parts[1], parts[2], parts[3]});
}

// Renders the file through the default bank, keeping only `channel` (all when -1); mono sum.
std::vector<float> render(int channel, double seconds) {
    const std::vector<uint8_t> file = gmFile();
    CompiledSong song = defaultBank();
    addMidi(song, importMidi(file.data(), file.size(), "gm.mid"));
    EXPECT_TRUE(song.warnings.empty());
    if (channel >= 0)
        for (int c = 0; c < 16; ++c)
            if (c != channel) song.song.channels[c] = {};
    const std::vector<uint8_t> image = songwrite::writeSong(song.song);
    auto player = std::make_unique<SongPlayer>();
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    player->playFrom(0);
    const size_t frames = static_cast<size_t>(seconds * 44100);
    std::vector<float> stereo(2 * frames);
    player->render(stereo.data(), static_cast<uint32_t>(frames), false);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) mono[i] = stereo[2 * i] + stereo[2 * i + 1];
    return mono;
}

double rms(const std::vector<float>& x, size_t from, size_t n) {
    double sum = 0;
    for (size_t i = from; i < from + n && i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(n));
}

// The end of the first 32-frame window near `expected` whose level reaches 30% of the note's
// loudest and twice the loudest window of what still sounded before (reverb tails).
long onset(const std::vector<float>& x, size_t expected) {
    constexpr size_t kWindow = 32;
    double peak = 0, before = 0;
    for (size_t i = expected; i < expected + 8000; i += kWindow) peak = std::max(peak, rms(x, i, kWindow));
    const size_t from = expected > 1200 ? expected - 1200 : 0;
    for (size_t i = from; i + kWindow <= expected; i += kWindow) before = std::max(before, rms(x, i, kWindow));
    const double threshold = std::max(0.3 * peak, 2 * before);
    for (size_t i = from; i < expected + 8000; i += 8)
        if (rms(x, i, kWindow) >= threshold) return static_cast<long>(i + kWindow);
    return -1;
}

// Power of x[from .. from+n) at a frequency, through a Hann window.
double power(const std::vector<float>& x, size_t from, size_t n, double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        const double phase = 2 * M_PI * hz * double(i) / 44100.0;
        re += w * x[from + i] * std::cos(phase);
        im += w * x[from + i] * std::sin(phase);
    }
    return re * re + im * im;
}

double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The strongest frequency within a semitone of `hz`, searched in steps of 2 cents.
double peakNear(const std::vector<float>& x, size_t from, size_t n, double hz) {
    double best = hz, bestPower = -1;
    for (int cents = -100; cents <= 100; cents += 2) {
        const double f = hz * std::pow(2.0, cents / 1200.0);
        const double p = power(x, from, n, f);
        if (p > bestPower) bestPower = p, best = f;
    }
    return best;
}

// The share of a sound's energy between two frequencies (log-spaced bins weighted by width).
double share(const std::vector<float>& x, size_t from, size_t n, double lo, double hi) {
    double part = 0, total = 0;
    for (double hz = 20; hz < 18000; hz *= 1.03) {
        const double e = power(x, from, n, hz) * hz;
        total += e;
        if (hz >= lo && hz < hi) part += e;
    }
    return part / total;
}

}  // namespace

TEST(GeneralMidiRender, NotesStartOnTimeAtTheirPitch) {
    const double seconds = 4.5;
    for (int channel : {9, 1, 2, 3}) {
        const std::vector<float> x = render(channel, seconds);
        for (const Note& n : score()) {
            if (n.channel != channel) continue;
            const size_t expected = static_cast<size_t>(std::lround(n.tick * kFramesPerTick));
            const long at = onset(x, expected);
            // A note starts sounding in the block after its event, its gain ramping over one
            // block, behind the master limiter's lookahead.
            EXPECT_GE(at, static_cast<long>(expected + kLatency)) << "channel " << channel << " tick " << n.tick;
            EXPECT_LE(at, static_cast<long>(expected + kLatency) + 2 * 128 + 64)
                << "channel " << channel << " tick " << n.tick;
            if (channel == 9) continue;
            const size_t from = expected + 8192, length = 8192;  // after filter sweeps settle
            for (int key : n.keys) {
                const double hz = keyHz(key);
                const double found = peakNear(x, from, length, hz);
                EXPECT_NEAR(1200 * std::log2(found / hz), 0.0, 8.0) << "channel " << channel << " key " << key;
                // Not an octave off: the note's own frequency carries more than half or double it.
                const double own = power(x, from, length, hz);
                EXPECT_GT(own, 4 * power(x, from, length, hz / 2)) << "channel " << channel << " key " << key;
            }
        }
    }
}

TEST(GeneralMidiRender, KickSnareAndHatSoundApart) {
    const std::vector<float> x = render(9, 3.2);
    struct Hit { const char* name; uint32_t tick; double lowMin, lowMax, highMin, highMax; };
    // Shares of the energy below 250 Hz and above 2 kHz in the first 93 ms of each hit.
    const Hit hits[] = {
        {"kick", 0, 0.8, 1.0, 0.0, 0.1},
        {"snare", kSpacing, 0.05, 0.6, 0.3, 0.8},
        {"hat", 2 * kSpacing, 0.0, 0.02, 0.85, 1.0},
    };
    for (const Hit& h : hits) {
        const size_t from = static_cast<size_t>(h.tick * kFramesPerTick) + kLatency;
        const double low = share(x, from, 4096, 0, 250), high = share(x, from, 4096, 2000, 1e9);
        EXPECT_GE(low, h.lowMin) << h.name;
        EXPECT_LE(low, h.lowMax) << h.name;
        EXPECT_GE(high, h.highMin) << h.name;
        EXPECT_LE(high, h.highMax) << h.name;
    }
}

TEST(GeneralMidiRender, TheWholeFileStaysInRange) {
    const std::vector<float> x = render(-1, 4.5);
    float peak = 0;
    for (float v : x) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 2.0f);  // the mono sum of two sides within full scale
}
