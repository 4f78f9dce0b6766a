// A sound set given to a synthesizer whole: at set-up, between two blocks from another thread,
// and kept through the reset message.
#include "synth/sound_exchange.h"
#include "tests/random_songs.h"
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

const std::vector<uint8_t> kGlobals = {38, 113, 56, 66, 87, 88, 69, 90, 1, 4, 61,
                                       15, 115, 1, 1, 1, 1, 88, 21, 63, 73, 99};
const std::vector<const char*> kTexts = {"vEH_s pER_ IY_n", "IY_v nIH_ng lAY_t", "hIH_r AH_s sIH_ng"};

// Random events with the speech channel's notes and text selections among them.
std::vector<uint8_t> eventsWithSpeech(RandomSource& r, int programs) {
    std::vector<uint8_t> events = randomEvents(r, programs);
    if (r.below(6) == 0) events.insert(events.end(), {0x9F, r.byte(40, 70), 100});
    if (r.below(20) == 0) events.insert(events.end(), {0xBF, 4, r.byte(0, 2)});
    return events;
}

bool same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sounds(const std::vector<float>& x) {
    for (float v : x)
        if (v != 0.0f) return true;
    return false;
}

}  // namespace

// After the reset message an instance sounds exactly as a fresh one set up with the same sound:
// the song's globals and texts stay, every state starts afresh.
TEST(SoundSet, ResetSoundsAsAFreshInstance) {
    for (uint32_t seed : {3u, 4u}) {
        RandomSource r{seed * 0x2545F491u};
        const auto patches = randomPatches(r, 8);
        SynthRig played(patches, kGlobals, kTexts);
        for (int block = 0; block < 300; ++block) {
            played.send(eventsWithSpeech(r, 8));
            played.render(128);
        }
        played.render(57);  // a block begun
        played.synth->setMeterMode(1);
        played.send({0xFF});
        SynthRig fresh(patches, kGlobals, kTexts);
        bool heard = false;
        for (int block = 0; block < 300; ++block) {
            const std::vector<uint8_t> events = eventsWithSpeech(r, 8);
            played.send(events);
            fresh.send(events);
            const std::vector<float> a = played.render(128), b = fresh.render(128);
            heard = heard || sounds(b);
            ASSERT_TRUE(same(a, b)) << "seed " << seed << ", block " << block << " after the reset";
        }
        EXPECT_TRUE(heard);
    }
}

// Handing over a copy of the same sound, from another thread's exchange, changes no sample:
// sounding notes, the channels' programs, the effects and the speech reader all go on where they
// were, and nothing points into a copy once it is let go of (the sanitizers see it freed).
TEST(SoundSet, HandingOverTheSameSoundChangesNothing) {
    RandomSource r{0xB0A710u};
    const auto patches = randomPatches(r, 8);
    SynthRig steady(patches, kGlobals, kTexts), handed(patches, kGlobals, kTexts);
    SoundSetExchange exchange;
    int handOvers = 0;
    for (int block = 0; block < 600; ++block) {
        if (block % 7 == 0) exchange.post(std::make_unique<SoundSet>(soundOf(patches, kGlobals, kTexts)));
        if (block % 7 == 3 && exchange.handOver(*handed.synth)) ++handOvers;
        const std::vector<uint8_t> events = eventsWithSpeech(r, 8);
        steady.send(events);
        handed.send(events);
        const std::vector<float> a = steady.render(97), b = handed.render(97);  // across blocks
        ASSERT_TRUE(same(a, b)) << "block " << block;
    }
    EXPECT_GT(handOvers, 40);
}

// A new sound takes over between two blocks while a note sounds: the note goes on, with the new
// patch; the global effects take their new parameters.
TEST(SoundSet, NewSoundTakesOverWhileANoteSounds) {
    PatchParams loud = steadyParams(3);
    PatchParams soft = loud;
    soft[kOscillatorParams[0][kOscLevel]] = 32;
    const std::vector<uint8_t> patch = songwrite::patchBody(loud, 8, {});
    SynthRig rig({patch});
    rig.send({0x90, 69, 100});
    rig.render(20 * 128);
    auto rms = [](const std::vector<float>& x) {
        double sum = 0;
        for (float v : x) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(x.size()));
    };
    const double before = rms(rig.render(16 * 128));
    const SoundSet softer = soundOf({songwrite::patchBody(soft, 8, {})});
    rig.synth->useSoundSet(softer);
    rig.render(128);  // the gain glides to the new level within a block
    EXPECT_EQ(rig.voices(0), 1);
    const double after = rms(rig.render(16 * 128));
    EXPECT_NEAR(after / before, 32.0 / 127.0, 0.01);
    EXPECT_EQ(rig.voices(0), 1);
}

// Sets posted from a control thread while the audio thread renders and hands them over; the
// sanitizers check that no set is used after it is freed and that nothing races.
TEST(SoundSet, ExchangeBetweenThreads) {
    RandomSource r{0xE8C4A9u};
    const auto quiet = randomPatches(r, 4), other = randomPatches(r, 4);
    SynthRig rig(quiet, kGlobals, kTexts);
    SoundSetExchange exchange;
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int k = 0; !done.load(); ++k) {
            exchange.post(std::make_unique<SoundSet>(soundOf(k % 2 ? quiet : other, kGlobals, kTexts)));
            std::this_thread::yield();
        }
    });
    int handOvers = 0;
    RandomSource events{7u};
    for (int block = 0; block < 2000; ++block) {
        if (exchange.handOver(*rig.synth)) ++handOvers;
        rig.send(eventsWithSpeech(events, 4));
        rig.render(128);
    }
    done.store(true);
    control.join();
    EXPECT_GT(handOvers, 0);
}
