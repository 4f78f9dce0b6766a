// A song sounds the same at 48000 and 96000 Hz as at 44100 Hz: pitch, envelope times, reverb
// time and note timing, measured from the rendered sound.
#include "player/song_player.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

constexpr uint32_t kRates[] = {48000, 96000};

struct Rendered {
    uint32_t rate;
    std::vector<float> left;  // the left side: every test song is centred
    double seconds(double frames) const { return frames / rate; }
};

Rendered render(const std::vector<uint8_t>& image, uint32_t rate, double seconds) {
    auto player = std::make_unique<SongPlayer>();
    EXPECT_TRUE(player->open(image.data(), image.size(), rate));
    player->playFrom(0);
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<float> out(2 * static_cast<size_t>(frames));
    player->render(out.data(), frames, false);
    Rendered r{rate, std::vector<float>(frames)};
    for (uint32_t i = 0; i < frames; ++i) r.left[i] = out[2 * i];
    return r;
}

// Fundamental frequency between two times, from the upward zero crossings (interpolated).
double frequency(const Rendered& r, double from, double to) {
    const size_t first = static_cast<size_t>(from * r.rate), last = static_cast<size_t>(to * r.rate);
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = first; i + 1 < last; ++i) {
        const double a = r.left[i], b = r.left[i + 1];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i) + a / (a - b);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    return (crossings - 1) / r.seconds(lastCrossing - firstCrossing);
}

// The sound's peak level in windows of 2 ms, with the time of each window's centre.
struct LevelCurve {
    std::vector<double> time, level;
};

LevelCurve envelopeOf(const Rendered& r) {
    LevelCurve e;
    const size_t window = static_cast<size_t>(0.002 * r.rate);
    for (size_t at = 0; at + window <= r.left.size(); at += window) {
        double peak = 0;
        for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::fabs(static_cast<double>(r.left[i])));
        e.time.push_back(r.seconds(static_cast<double>(at) + window / 2.0));
        e.level.push_back(peak);
    }
    return e;
}

// The first time after `from` at which the level crosses `level` (upwards or downwards).
double crossing(const LevelCurve& e, double from, double level, bool rising) {
    for (size_t k = 1; k < e.time.size(); ++k) {
        if (e.time[k] < from) continue;
        const double a = e.level[k - 1], b = e.level[k];
        if (rising ? (a < level && b >= level) : (a > level && b <= level))
            return e.time[k - 1] + (e.time[k] - e.time[k - 1]) * (level - a) / (b - a);
    }
    return -1;
}

// The time of the first sample above `threshold` from `from` on.
double onset(const Rendered& r, double from, double threshold = 1e-3) {
    for (size_t i = static_cast<size_t>(from * r.rate); i < r.left.size(); ++i)
        if (std::fabs(r.left[i]) > threshold) return r.seconds(static_cast<double>(i));
    return -1;
}

// A sine with a slow attack to full sustain and a slow release on channel 1, and a short one
// with an instant attack on channel 2. 120 bpm, 96 ticks per quarter: a tick is 1/192 s; the
// song starts at its first event.
std::vector<uint8_t> envelopeSong() {
    Song s = baseSong();
    PatchParams slow = steadyParams(3);
    slow[kEnvelope1Params[kEnvAttack]] = 96;    // to the top in 512 blocks, about 1.49 s
    slow[kEnvelope1Params[kEnvRelease]] = 100;  // a quarter of the level in about 1.55 s
    s.patches = {songwrite::patchBody(slow, 8, {}), songwrite::patchBody(steadyParams(3), 8, {})};
    s.globals = neutralGlobals();
    s.globals[kMasterCompressorParams[kCompMode]] = 0;  // bypassed
    addNote(s, 0, 0, 81, 127, 576);     // 440 Hz for 3 s
    s.channels[1].programs.push_back({0, 1});
    addNote(s, 1, 1536, 93, 127, 96);  // 880 Hz at 8 s
    s.endTime = 2000;
    return songwrite::writeSong(s);
}

// A short sine with a short release, sent into a long reverb.
std::vector<uint8_t> reverbSong() {
    Song s = baseSong();
    PatchParams p = steadyParams(3);
    p[kEnvelope1Params[kEnvRelease]] = 40;
    p[patchByteOfChannelParam(kChannelReverbSend)] = 127;
    s.patches = {songwrite::patchBody(p, 8, {})};
    s.globals = neutralGlobals();
    s.globals[kReverbParams[kReverbDecay]] = 110;
    s.globals[kReverbParams[kReverbDamping]] = 100;
    s.globals[kReverbParams[kReverbLowCut]] = 20;
    s.globals[kReverbParams[kReverbInput]] = 100;
    s.globals[kMasterCompressorParams[kCompMode]] = 0;  // bypassed
    addNote(s, 0, 0, 69, 127, 48);  // 220 Hz for a quarter of a second
    s.endTime = 2000;
    return songwrite::writeSong(s);
}

// The reverb's tail from `tailFrom` on: its energy per second, and the time that energy,
// integrated backwards from the end, takes to fall from 5 dB to 25 dB below its start.
struct Tail {
    double energy, decay;
};

Tail reverbTail(const Rendered& r, double tailFrom) {
    const size_t from = static_cast<size_t>(tailFrom * r.rate);
    std::vector<double> energy(r.left.size() - from + 1, 0.0);
    for (size_t i = r.left.size(); i-- > from;)
        energy[i - from] = energy[i - from + 1] + static_cast<double>(r.left[i]) * r.left[i];
    auto timeAt = [&](double dB) {
        const double level = energy[0] * std::pow(10.0, dB / 10.0);
        for (size_t i = 1; i < energy.size(); ++i)
            if (energy[i] <= level)
                return r.seconds(static_cast<double>(i - 1) + (energy[i - 1] - level) / (energy[i - 1] - energy[i]));
        return -1.0;
    };
    return {energy[0] / r.rate, timeAt(-25.0) - timeAt(-5.0)};
}

}  // namespace

// The tail lasts as long and is as loud: the lines hold the same times, so as many echoes a
// second return.
TEST(SampleRates, ReverbKeepsItsDecayAndLevel) {
    const std::vector<uint8_t> image = reverbSong();
    const Tail want = reverbTail(render(image, 44100, 12.0), 0.5);
    EXPECT_GT(want.decay, 1.0);
    for (uint32_t rate : kRates) {
        const Tail got = reverbTail(render(image, rate, 12.0), 0.5);
        EXPECT_NEAR(got.decay / want.decay, 1.0, 0.01) << rate << " Hz";
        EXPECT_NEAR(10.0 * std::log10(got.energy / want.energy), 0.0, 0.5) << rate << " Hz: dB";
    }
}

TEST(SampleRates, PitchEnvelopesAndTimingFollowTheRate) {
    const std::vector<uint8_t> image = envelopeSong();
    const Rendered reference = render(image, 44100, 9.0);
    const LevelCurve referenceEnvelope = envelopeOf(reference);
    const double top = *std::max_element(referenceEnvelope.level.begin(), referenceEnvelope.level.end());
    ASSERT_GT(top, 0.1);
    struct Times {
        double hz, attack, release, firstOnset, secondOnset;
    };
    auto measure = [&](const Rendered& r) {
        const LevelCurve e = envelopeOf(r);
        const double start = onset(r, 0.0);
        return Times{frequency(r, 1.7, 2.9),
                     crossing(e, start, 0.9 * top, true) - start,
                     crossing(e, 3.0, 0.25 * top, false) - 3.0,
                     start,
                     onset(r, 7.9, 0.05)};
    };
    const Times want = measure(reference);
    EXPECT_NEAR(want.hz, 440.0, 0.05);
    EXPECT_NEAR(want.attack, 1.3, 0.2);
    EXPECT_NEAR(want.release, 1.55, 0.2);
    for (uint32_t rate : kRates) {
        const Times got = measure(render(image, rate, 9.0));
        EXPECT_NEAR(1200.0 * std::log2(got.hz / want.hz), 0.0, 0.1) << rate << " Hz: cents";
        EXPECT_NEAR(got.attack / want.attack, 1.0, 0.01) << rate << " Hz: attack";
        EXPECT_NEAR(got.release / want.release, 1.0, 0.01) << rate << " Hz: release";
        constexpr double kBlock = 128.0 / 44100.0;
        EXPECT_NEAR(got.firstOnset, want.firstOnset, kBlock) << rate << " Hz";
        EXPECT_NEAR(got.secondOnset, want.secondOnset, kBlock) << rate << " Hz";
    }
}
