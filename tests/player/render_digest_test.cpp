// The sound pinned: short songs that together use every unit and mode, rendered to 16-bit WAV
// files whose SHA-256 digests must equal those stored in render_digests.txt. A change of sound
// is a deliberate commit of that file: VESPERINE_UPDATE_REFS=1 rewrites it from a run.
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "synth/param_layout.h"
#include "tests/sha256.h"
#include "tests/test_songs.h"
#include "tests/temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

const std::string kDigestFile = std::string(VESPERINE_SOURCE_DIR) + "/tests/player/render_digests.txt";

using Params = std::array<uint8_t, kPatchParamCount>;
using songwrite::ModEntry;

// Patch byte of a channel parameter.
constexpr int ch(int channelParam) { return patchByteOfChannelParam(channelParam); }

// The mix as the channels make it, with a dry chorus and a bypassed compressor.
Params basePatch(uint8_t waveform = 1) {
    Params p = steadyParams(waveform);
    p[kOscillatorParams[0][kOscColor]] = 127;  // the triangle as a sawtooth
    p[kOscillatorParams[0][kOscLevel]] = 90;
    p[kEnvelope1Params[kEnvDecay]] = 40;
    p[kEnvelope1Params[kEnvSustain]] = 100;
    p[kEnvelope1Params[kEnvRelease]] = 30;
    p[ch(kChannelVolume)] = 100;
    return p;
}

void setOscillator(Params& p, int slot, uint8_t waveform, bool ring, uint8_t coarse,
                   uint8_t color, uint8_t level) {
    const ParamSlice o = kOscillatorParams[slot];
    p[o[kOscWaveform]] = waveform;
    p[o[kOscRingMod]] = ring ? 1 : 0;
    p[o[kOscCoarse]] = coarse;
    p[o[kOscFine]] = 64;
    p[o[kOscColor]] = color;
    p[o[kOscLevel]] = level;
}

void setFilter(Params& p, ParamSlice f, uint8_t mode, uint8_t cutoff, uint8_t resonance) {
    p[f[kFilterMode]] = mode;
    p[f[kFilterCutoff]] = cutoff;
    p[f[kFilterResonance]] = resonance;
}

void setDistortion(Params& p, ParamSlice d, uint8_t mode, uint8_t drive, uint8_t a, uint8_t b) {
    p[d[kDistortionMode]] = mode;
    p[d[kDistortionDrive]] = drive;
    p[d[kDistortionValueA]] = a;
    p[d[kDistortionValueB]] = b;
}

Song songWith(std::vector<std::vector<uint8_t>> patches, uint32_t endTick) {
    Song s = baseSong();
    s.globals = neutralGlobals();
    s.patches = std::move(patches);
    s.endTime = endTick;
    return s;
}

void program(Song& s, int channel, uint32_t tick, uint8_t number) {
    s.channels[channel].programs.push_back({tick, number, 0});
}

void controller(Song& s, int channel, int number, uint32_t tick, uint8_t value) {
    s.channels[channel].controllers[number - 1].push_back({tick, value, 0});
}

// The render ends at the song's last event: a note-off that finds no voice lets tails ring.
void lastEventAt(Song& s, int channel, uint32_t tick) { s.channels[channel].notes.push_back({tick, 0, 0}); }

// Every waveform alone and as a ring modulator, in every slot; aux buses fed by channel 3.
Song oscillatorSong() {
    std::vector<Params> p(6, basePatch());
    setOscillator(p[0], 0, 1, false, 64, 30, 80);    // triangle with its peak early
    setOscillator(p[0], 1, 2, true, 76, 40, 127);    // pulse, ring
    setOscillator(p[0], 2, 3, false, 64, 64, 60);    // sine
    setOscillator(p[1], 0, 3, false, 64, 64, 90);    // sine
    setOscillator(p[1], 1, 5, false, 76, 64, 100);   // phase-modulated sine
    setOscillator(p[1], 2, 4, false, 64, 20, 40);    // dark noise
    setOscillator(p[2], 0, 4, false, 70, 100, 90);   // bright noise
    setOscillator(p[2], 1, 3, true, 88, 64, 127);    // sine, ring
    setOscillator(p[2], 2, 1, false, 52, 127, 50);   // sawtooth
    setOscillator(p[3], 0, 2, false, 64, 64, 90);    // square
    setOscillator(p[3], 1, 1, true, 71, 90, 127);    // triangle, ring
    setOscillator(p[3], 2, 5, true, 64, 64, 127);    // phase modulation, ring
    p[3][ch(kChannelAux1Send)] = 100;
    p[3][ch(kChannelAux2Send)] = 80;
    p[3][ch(kChannelVolume)] = 40;
    setOscillator(p[4], 0, 6, false, 64, 64, 127);   // aux 1 in
    setOscillator(p[4], 1, 7, true, 64, 64, 127);    // aux 2, ring
    setOscillator(p[4], 2, 4, true, 64, 64, 127);    // noise, ring
    setOscillator(p[5], 0, 7, false, 64, 64, 127);   // aux 2 in
    setOscillator(p[5], 1, 6, true, 64, 64, 127);    // aux 1, ring
    setOscillator(p[5], 2, 0, false, 64, 64, 127);   // off
    std::vector<std::vector<uint8_t>> bodies;
    for (const Params& q : p) bodies.push_back(songwrite::patchBody(q, 4, {}));
    Song s = songWith(bodies, 96 * 5);
    for (int c = 0; c < 6; ++c) {
        program(s, c, 0, static_cast<uint8_t>(c));
        addNote(s, c, 24 * static_cast<uint32_t>(c), static_cast<uint8_t>(50 + 5 * c), 100, 96 * 3);
    }
    addNote(s, 0, 48, 62, 90, 96);
    return s;
}

// Each filter mode, the three routings and both balances; cutoffs moved by envelope 2 and an LFO.
Song filterSong() {
    std::vector<Params> p(5, basePatch(1));
    setFilter(p[0], kFilter1Params, 1, 50, 100);
    p[0][kVoiceFilterRouting] = 0;
    setFilter(p[1], kFilter1Params, 2, 70, 60);
    setFilter(p[1], kFilter2Params, 3, 40, 20);
    p[1][kVoiceFilterRouting] = 1;
    setFilter(p[2], kFilter1Params, 4, 60, 30);
    setFilter(p[2], kFilter2Params, 5, 80, 90);
    p[2][kVoiceFilterRouting] = 2;
    p[2][kVoiceFilterBalance] = 40;
    setFilter(p[3], kFilter1Params, 6, 40, 110);
    setFilter(p[3], kFilter2Params, 7, 30, 50);
    p[3][kVoiceFilterRouting] = 2;
    p[3][kVoiceFilterBalance] = 100;
    p[3][kEnvelope2Params[kEnvAttack]] = 20;
    p[3][kEnvelope2Params[kEnvDecay]] = 50;
    p[3][kEnvelope2Params[kEnvSustain]] = 30;
    // A loud, self-oscillating ladder: its saturating stage at work.
    setOscillator(p[4], 0, 1, false, 64, 127, 127);
    setFilter(p[4], kFilter1Params, 6, 55, 120);
    setFilter(p[4], kFilter2Params, 0, 0, 0);
    p[4][kVoiceFilterRouting] = 1;
    p[4][kLfo1Params[kLfoShape]] = 1;
    p[4][kLfo1Params[kLfoRate]] = 90;
    p[4][kLfo1Params[kLfoAmount]] = 30;
    std::vector<std::vector<uint8_t>> bodies = {
        songwrite::patchBody(p[0], 4, {}),
        songwrite::patchBody(p[1], 4, {}),
        songwrite::patchBody(p[2], 4, {}),
        songwrite::patchBody(p[3], 4, {{9, 100, static_cast<uint8_t>(kFilter1Params[kFilterCutoff])}}),
        songwrite::patchBody(p[4], 4, {{10, 127, static_cast<uint8_t>(kFilter1Params[kFilterCutoff])}}),
    };
    Song s = songWith(bodies, 96 * 6);
    for (int c = 0; c < 5; ++c) {
        program(s, c, 0, static_cast<uint8_t>(c));
        addNote(s, c, 48 * static_cast<uint32_t>(c), static_cast<uint8_t>(40 + 4 * c), 100, 96 * 2);
    }
    lastEventAt(s, 0, 96 * 5);
    return s;
}

// Every voice distortion mode in turn on one channel, through program changes.
Song distortionSong() {
    std::vector<std::vector<uint8_t>> bodies;
    for (uint8_t mode = 1; mode <= 15; ++mode) {
        Params p = basePatch(1);
        setOscillator(p, 1, 3, false, 76, 64, 70);
        const uint8_t drive = static_cast<uint8_t>(20 + 7 * mode);
        setDistortion(p, kVoiceDistortionParams, mode, drive, static_cast<uint8_t>(30 + 6 * mode),
                      static_cast<uint8_t>(mode == 3 ? 21 : 40 + 4 * mode));
        bodies.push_back(songwrite::patchBody(p, 2, {}));
    }
    Song s = songWith(bodies, 24 * 16);
    for (uint32_t m = 0; m < 15; ++m) {
        program(s, 0, 24 * m, static_cast<uint8_t>(m));
        addNote(s, 0, 24 * m, 48, 110, 20);
    }
    lastEventAt(s, 0, 24 * 16);
    return s;
}

// Envelope stages and slopes, every LFO shape but the random one, key sync, one shot, the three
// polarities, velocity, key and controller modulation, retrigger modes and voice stealing.
Song modulationSong() {
    Params a = basePatch(1);
    a[kEnvelope1Params[kEnvAttack]] = 40;
    a[kEnvelope1Params[kEnvDecay]] = 60;
    a[kEnvelope1Params[kEnvSustain]] = 80;
    a[kEnvelope1Params[kEnvSustainSlope]] = 50;
    a[kEnvelope1Params[kEnvRelease]] = 50;
    a[kEnvelope2Params[kEnvAttack]] = 10;
    a[kEnvelope2Params[kEnvDecay]] = 30;
    a[kEnvelope2Params[kEnvSustain]] = 0;
    a[kEnvelope2Params[kEnvAmount]] = 100;
    a[kLfo1Params[kLfoShape]] = 3;  // sine vibrato
    a[kLfo1Params[kLfoRate]] = 100;
    a[kLfo1Params[kLfoPolarity]] = 2;
    a[kLfo1Params[kLfoAmount]] = 20;
    a[kLfo2Params[kLfoShape]] = 1;  // triangle, key-synced, once, downwards
    a[kLfo2Params[kLfoKeySync]] = 1;
    a[kLfo2Params[kLfoOneShot]] = 1;
    a[kLfo2Params[kLfoRate]] = 95;
    a[kLfo2Params[kLfoStartPhase]] = 32;
    a[kLfo2Params[kLfoPolarity]] = 1;
    a[kLfo2Params[kLfoAmount]] = 60;
    setFilter(a, kFilter1Params, 1, 90, 40);
    const std::vector<ModEntry> modsA = {
        {0, 127, static_cast<uint8_t>(kEnvelope1Params[kEnvAmount])},
        {10, 70, static_cast<uint8_t>(kOscillatorParams[0][kOscFine])},
        {11, 127, static_cast<uint8_t>(kFilter1Params[kFilterCutoff])},
        {9, 90, static_cast<uint8_t>(kVoiceTranspose)},
        {12, 80, static_cast<uint8_t>(kVoicePan)},
        {1, 30, static_cast<uint8_t>(kFilter1Params[kFilterCutoff])},
        {7, 127, static_cast<uint8_t>(ch(kChannelVolume))},
    };

    Params b = basePatch(2);
    b[kEnvelope1Params[kEnvSustainSlope]] = 90;  // rising while held
    b[kEnvelope1Params[kEnvSustain]] = 60;
    b[kVoiceRetriggerMode] = 0;
    setOscillator(b, 1, 3, false, 76, 64, 0);
    b[kLfo1Params[kLfoShape]] = 0;  // saw, centred, on the pan
    b[kLfo1Params[kLfoRate]] = 80;
    b[kLfo1Params[kLfoPolarity]] = 2;
    b[kLfo1Params[kLfoAmount]] = 100;
    b[kLfo2Params[kLfoShape]] = 2;  // square on oscillator 2's level
    b[kLfo2Params[kLfoRate]] = 85;
    b[kLfo2Params[kLfoAmount]] = 120;
    const std::vector<ModEntry> modsB = {
        {10, 127, static_cast<uint8_t>(kVoicePan)},
        {11, 127, static_cast<uint8_t>(kOscillatorParams[1][kOscLevel])},
        {8, 40, static_cast<uint8_t>(ch(kChannelVolume))},
    };

    Params c = basePatch(3);
    c[kVoiceRetriggerMode] = 2;
    c[kEnvelope1Params[kEnvAttack]] = 20;
    c[kLfo1Params[kLfoShape]] = 6;  // the saw again
    c[kLfo1Params[kLfoKeySync]] = 1;
    c[kLfo1Params[kLfoStartPhase]] = 64;
    c[kLfo1Params[kLfoRate]] = 70;
    c[kLfo1Params[kLfoAmount]] = 50;
    const std::vector<ModEntry> modsC = {{10, 127, static_cast<uint8_t>(kOscillatorParams[0][kOscCoarse])}};

    Song s = songWith({songwrite::patchBody(a, 4, modsA), songwrite::patchBody(b, 2, modsB),
                       songwrite::patchBody(c, 1, modsC)},
                      96 * 7);
    program(s, 1, 0, 1);
    program(s, 2, 0, 2);
    const uint8_t velocities[] = {40, 90, 127, 70};
    for (uint32_t i = 0; i < 4; ++i) addNote(s, 0, 48 * i, static_cast<uint8_t>(45 + 7 * i), velocities[i], 80);
    for (uint32_t t = 0; t < 96 * 3; t += 24) controller(s, 0, 1, t, static_cast<uint8_t>(t / 3));
    controller(s, 0, 7, 96 * 2, 70);
    // Three overlapping notes for two voices: the oldest is taken.
    addNote(s, 1, 0, 60, 100, 150);
    addNote(s, 1, 40, 64, 100, 150);
    addNote(s, 1, 80, 67, 100, 150);
    // One voice, restarted by every note.
    for (uint32_t i = 0; i < 6; ++i) addNote(s, 2, 96 + 30 * i, static_cast<uint8_t>(55 + 2 * i), 100, 40);
    // A chord whose release comes late, with a program change on the way.
    addNote(s, 0, 96 * 3, 50, 100, 96 * 2);
    addNote(s, 0, 96 * 3, 57, 100, 96 * 2);
    addNote(s, 1, 96 * 4, 62, 100, 48);
    program(s, 1, 96 * 4 + 24, 2);
    addNote(s, 1, 96 * 4 + 30, 64, 100, 48);
    return s;
}

// Every channel effect: both compressor modes and stereo settings, bass boost, the stereo
// distortion's modes, chorus and flanger in both orders, aux sends and receives.
Song channelEffectSong() {
    std::vector<Params> p(6, basePatch(1));
    for (Params& q : p) {
        setOscillator(q, 1, 2, false, 64, 30, 60);
        q[ch(kChannelVolume)] = 30;
    }
    auto compressor = [](Params& q, uint8_t mode, uint8_t stereo, uint8_t autoGain,
                         uint8_t lookahead, uint8_t threshold, uint8_t ratio, uint8_t attack,
                         uint8_t release, uint8_t output) {
        const uint8_t v[] = {mode, stereo, autoGain, lookahead, threshold, ratio, attack, release, output};
        for (int i = 0; i < kCompressorParamCount; ++i) q[ch(kChannelCompressorParams[i])] = v[i];
    };
    auto chorus = [](Params& q, uint8_t wet, uint8_t feedback, uint8_t left, uint8_t right,
                     uint8_t rate, uint8_t depth, uint8_t phase) {
        const uint8_t v[] = {wet, feedback, left, right, rate, depth, phase};
        for (int i = 0; i < kModDelayParamCount; ++i) q[ch(kChorusParams[i])] = v[i];
    };
    compressor(p[0], 1, 0, 1, 20, 60, 30, 20, 60, 70);
    p[0][ch(kBassBoostParams[kBassBoostAmount])] = 80;
    compressor(p[1], 2, 1, 0, 0, 50, 10, 40, 80, 80);
    setDistortion(p[1], kChannelDistortionParams, 3, 40, 60, 21);
    chorus(p[1], 100, 90, 30, 40, 60, 40, 40);
    p[1][ch(kChannelFxOrder)] = 0;
    setDistortion(p[2], kChannelDistortionParams, 4, 32, 70, 64);
    chorus(p[2], 90, 110, 2, 3, 50, 20, 96);  // a flanger, before the distortion
    p[2][ch(kChannelFxOrder)] = 1;
    p[2][ch(kChannelAux1Send)] = 90;
    setDistortion(p[3], kChannelDistortionParams, 1, 70, 100, 80);
    compressor(p[3], 2, 0, 1, 60, 40, 50, 10, 30, 64);
    setDistortion(p[4], kChannelDistortionParams, 10, 32, 60, 100);
    chorus(p[4], 30, 64, 10, 12, 90, 10, 0);
    p[4][ch(kChannelAux2Send)] = 90;
    setDistortion(p[5], kChannelDistortionParams, 7, 32, 80, 30);
    p[5][ch(kChannelAux1Receive)] = 100;
    p[5][ch(kChannelAux2Receive)] = 60;
    p[5][ch(kChannelVolume)] = 20;
    std::vector<std::vector<uint8_t>> bodies;
    for (const Params& q : p) bodies.push_back(songwrite::patchBody(q, 4, {}));
    Song s = songWith(bodies, 96 * 5);
    lastEventAt(s, 0, 96 * 4);
    for (int c = 0; c < 6; ++c) {
        program(s, c, 0, static_cast<uint8_t>(c));
        for (uint32_t i = 0; i < 4; ++i)
            addNote(s, c, 16 * static_cast<uint32_t>(c) + 72 * i,
                    static_cast<uint8_t>(36 + 6 * c + 3 * i), 120, 60);
    }
    return s;
}

// Reverb, echo and master compressor with the example global block; short notes and a tail.
Song masterSong(std::vector<uint8_t> globals) {
    Params p = basePatch(1);
    p[kEnvelope1Params[kEnvSustain]] = 0;
    p[kEnvelope1Params[kEnvDecay]] = 30;
    p[ch(kChannelReverbSend)] = 110;
    p[ch(kChannelDelaySend)] = 90;
    p[ch(kChannelVolume)] = 60;
    Params q = basePatch(3);
    q[ch(kChannelReverbSend)] = 40;
    q[ch(kChannelVolume)] = 40;
    Song s = songWith({songwrite::patchBody(p, 4, {}), songwrite::patchBody(q, 4, {})}, 96 * 7);
    s.globals = std::move(globals);
    program(s, 1, 0, 1);
    for (uint32_t i = 0; i < 6; ++i) addNote(s, 0, 32 * i, static_cast<uint8_t>(60 + 3 * i), 127, 8);
    addNote(s, 1, 0, 38, 127, 96 * 2);
    lastEventAt(s, 0, 96 * 6);
    return s;
}

// The speech generator on channel 15, paced by notes; controller 4 picks a text and the speed,
// controller 5 shifts the formants.
Song speechSong() {
    Params p = basePatch(1);
    setOscillator(p, 1, 2, false, 64, 50, 50);
    Song s = songWith({songwrite::patchBody(p, 4, {})}, 96 * 8);
    s.speech = {"!DHAX_ !kwIH_k !br4AH_UHn", "!fAA_ks !jAH_mps", "!OW!vER_ !lEY!zIY_ !dAA_g "};
    for (uint32_t i = 0; i < 8; ++i) addNote(s, 15, 40 * i, static_cast<uint8_t>(50 + (i % 3)), 100, 32);
    controller(s, 15, 4, 96 * 3, 1);
    controller(s, 15, 4, 96 * 3 + 1, 66);
    controller(s, 15, 5, 96 * 3 + 2, 100);
    for (uint32_t i = 0; i < 6; ++i) addNote(s, 15, 96 * 3 + 10 + 36 * i, 48, 100, 30);
    controller(s, 15, 4, 96 * 6, 2);
    controller(s, 15, 5, 96 * 6, 30);
    for (uint32_t i = 0; i < 5; ++i) addNote(s, 15, 96 * 6 + 10 + 24 * i, 53, 100, 20);
    return s;
}

// Tempo changes, a time signature change and an event past the last tempo record.
Song tempoSong() {
    Song s = songWith({songwrite::patchBody(basePatch(3), 8, {})}, 96 * 10);
    s.timing = {{0, 500000, 4, 2, 24}, {96 * 2, 750000, 3, 2, 24}, {96 * 5, 333333, 4, 2, 24},
                {96 * 7 + 5, 1000000, 6, 3, 24}};
    for (uint32_t i = 0; i < 20; ++i) addNote(s, 0, 48 * i + (i % 3), static_cast<uint8_t>(48 + i), 100, 30);
    return s;
}

struct DigestCase {
    const char* name;
    Song (*song)();
};

const DigestCase kSongs[] = {
    {"oscillators", oscillatorSong},
    {"filters", filterSong},
    {"distortion", distortionSong},
    {"modulation", modulationSong},
    {"channel-effects", channelEffectSong},
    {"master-example-globals",
     [] { return masterSong({38, 113, 56, 66, 87, 88, 69, 90, 1, 4, 61, 15, 115, 1, 1, 1, 1, 88, 21, 63, 73, 99}); }},
    {"master-rms-linked",
     [] { return masterSong({60, 60, 30, 80, 30, 100, 40, 50, 20, 30, 90, 40, 90, 2, 0, 0, 10, 70, 40, 40, 60, 70}); }},
    {"speech", speechSong},
    {"tempo", tempoSong},
};

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The WAV file the player writes for a song image, as a digest. VESPERINE_KEEP_RENDERS=DIR
// keeps the files there, to listen to them or to compare them with another platform's.
// threads: the render's (0 for the default, the processor's).
std::string renderDigest(const uint8_t* image, size_t size, const std::string& name, int threads = 0) {
    auto player = std::make_unique<SongPlayer>();
    if (!player->open(image, size, 44100)) return "cannot open";
    if (threads > 0) player->setRenderThreads(threads);
    const char* keep = std::getenv("VESPERINE_KEEP_RENDERS");
    const std::string path = keep ? std::string(keep) + "/" + name + ".wav"
                                  : test::tempPath("vesperine-digest-" + name, ".wav");
    if (!player->renderToWave(path.c_str())) return "cannot render";
    const std::string digest = sha256Hex(readAll(path));
    if (!keep) std::remove(path.c_str());
    return digest;
}

std::map<std::string, std::string> readDigests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(kDigestFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, digest;
        if (fields >> name >> digest) digests[name] = digest;
    }
    return digests;
}

bool updating() {
    const char* v = std::getenv("VESPERINE_UPDATE_REFS");
    return v && std::string(v) == "1";
}

// Rewrites one entry of the file, keeping the others and their order.
void storeDigest(const std::string& name, const std::string& digest) {
    std::vector<std::string> lines;
    {
        std::ifstream in(kDigestFile);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    bool found = false;
    for (std::string& line : lines) {
        if (line.rfind(name + " ", 0) == 0) {
            line = name + " " + digest;
            found = true;
        }
    }
    if (!found) lines.push_back(name + " " + digest);
    std::ofstream out(kDigestFile, std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

void checkDigest(const std::string& name, const std::string& digest) {
    if (updating()) {
        storeDigest(name, digest);
        return;
    }
    const auto stored = readDigests();
    const auto it = stored.find(name);
    ASSERT_NE(it, stored.end()) << name << " has no stored digest; run with VESPERINE_UPDATE_REFS=1";
    EXPECT_EQ(digest, it->second) << name << ": the rendered sound changed";
}

}  // namespace

// On one thread, and on two and four that share out each block's jobs: the same bytes.
TEST(RenderDigest, ShortSongsSoundAsStored) {
    for (const DigestCase& c : kSongs) {
        const std::vector<uint8_t> image = songwrite::writeSong(c.song());
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            checkDigest(c.name, renderDigest(image.data(), image.size(), c.name, threads));
        }
    }
}

TEST(RenderDigest, BuiltinSongSoundsAsStored) {
    checkDigest("builtin", renderDigest(kBuiltinSong, kBuiltinSongSize, "builtin"));
}
