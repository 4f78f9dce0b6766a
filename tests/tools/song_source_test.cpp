// Song sources: the documented example compiles to the stated image, faults name file and line.
#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/song_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace vesperine;
using namespace vesperine::songsource;
using songwrite::Event;

namespace {

using Events = std::vector<Event>;

// Each event becomes "tick:a,b " with a closing space, so expected strings end in a space too. The
// text keeps the order of events, which a comparison therefore also checks.
std::string show(const Events& events) {
    std::string s;
    for (const Event& e : events)
        s += std::to_string(e.tick) + ":" + std::to_string(e.a) + "," + std::to_string(e.b) + " ";
    return s;
}

// The image the example compiles to, read back.
songwrite::Song exampleImage() {
    const CompiledSong compiled = compileSourceFile(VESPERINE_SOURCE_DIR "/docs/song-example.yaml");
    EXPECT_TRUE(compiled.warnings.empty());
    // Writing the image and decoding it again means that the tests see what the image holds, not
    // just what the compiler left in memory.
    const std::vector<uint8_t> image = songwrite::writeSong(compiled.song);
    return songwrite::decodeSong(image.data(), image.size(), "example");
}

}  // namespace

TEST(SongSource, WorkedExampleEvents) {
    const songwrite::Song s = exampleImage();
    EXPECT_EQ(s.ticksPerQuarter, 96u);
    EXPECT_EQ(s.endTime, 576u);
    // ASSERT stops the test here on a wrong size, because the lines below index both entries.
    ASSERT_EQ(s.timing.size(), 2u);
    EXPECT_EQ(s.timing[0].tick, 0u);
    EXPECT_EQ(s.timing[0].tempo, 500000u);
    // At 96 ticks per quarter a 4/4 bar lasts 384 ticks, so the second tempo starts with bar 2.
    // Tempos are microseconds per quarter: 500000 is 120 bpm and 600000 is 100 bpm. The end at 576
    // is half way through bar 2.
    EXPECT_EQ(s.timing[1].tick, 384u);
    EXPECT_EQ(s.timing[1].tempo, 600000u);
    for (const auto& t : s.timing) {
        EXPECT_EQ(t.numerator, 4);
        // The denominator is a power of two, as in a MIDI time signature: 2 stands for quarters.
        EXPECT_EQ(t.denominator, 2);
        EXPECT_EQ(t.third, 24);
    }

    const auto& keys = s.channels[0];
    EXPECT_EQ(show(keys.programs), "0:0,0 ");
    EXPECT_EQ(show(keys.controllers[6]), "0:100,0 ");
    // A second value of 0 ends a note. At tick 192 the ends come before the starts: 60 and 64
    // sound in both chords, and the other order would cut off the notes just begun.
    EXPECT_EQ(show(keys.notes),
              "0:60,80 0:64,80 0:67,80 192:60,0 192:64,0 192:67,0 192:57,80 192:60,80 192:64,80 "
              "384:57,0 384:60,0 384:64,0 ");

    const auto& bass = s.channels[1];
    EXPECT_EQ(show(bass.programs), "0:1,0 384:0,0 ");
    EXPECT_EQ(show(bass.pitchBends), "576:0,0 ");
    // The first eight notes start 48 ticks apart, an eighth, and sound for 24, half of that. The
    // last one is held for its full 192 ticks, up to the end of the song.
    EXPECT_EQ(show(bass.notes),
              "0:60,100 24:60,0 48:64,100 72:64,0 96:67,100 120:67,0 144:64,100 168:64,0 "
              "192:65,100 216:65,0 240:69,100 264:69,0 288:72,100 312:72,0 336:69,100 360:69,0 "
              "384:72,120 576:72,0 ");
    for (int c = 2; c < 16; ++c) EXPECT_TRUE(s.channels[c].notes.empty()) << c;
    ASSERT_EQ(s.speech.size(), 1u);
    EXPECT_EQ(s.speech[0], "!hEH_lOW ");
}

TEST(SongSource, WorkedExamplePatchAndGlobalBytes) {
    const songwrite::Song s = exampleImage();
    const songwrite::PatchParams keysParams = {
        64, 64,                                   // pan, transpose
        2, 0, 64, 64, 40, 100,                    // oscillator 1: pulse, colour 40
        0, 0, 64, 64, 64, 100, 0, 0, 64, 64, 64, 100,
        1, 90, 20, 0, 127, 0,                     // filter 1 low-pass 90/20, filter 2 off
        0, 64,                                    // routing, balance
        0, 32, 127, 64,                           // distortion
        2, 70, 60, 64, 50, 0,                     // envelope 1
        0, 64, 127, 64, 40, 127,                  // envelope 2
        3, 0, 0, 64, 0, 0, 127, 3, 0, 0, 64, 0, 0, 127,
        1,                                        // retrigger: phases
        0, 0, 0, 0, 0, 30, 0, 0, 0,               // volume 0 ... reverb send 30
        0, 32, 127, 64,                           // channel distortion
        64, 64, 0, 0, 64, 0, 64,                  // chorus: dry only
        0, 0, 0, 0, 127, 0, 0, 64, 64};           // compressor bypassed
    std::vector<uint8_t> keys(keysParams.begin(), keysParams.end());
    // After the fixed parameters come the polyphony, the number of modulation entries and then
    // three bytes for each entry: source, amount, destination. The count of 2 must match the
    // triples that follow.
    keys.insert(keys.end(), {8, 2,                                              // polyphony, entries
                             0, 127, kEnvelope1Params[kEnvAmount],              // velocity
                             7, 127, patchByteOfChannelParam(kChannelVolume)});  // cc7
    ASSERT_EQ(s.patches.size(), 2u);
    EXPECT_EQ(s.patches[0], keys);
    // The second patch is expected to equal the first except for the four places and the transpose
    // set below, modulation entries included. Transpose 52 is 12 below the 64 of the first patch.
    std::vector<uint8_t> bass = keys;
    bass[kVoiceTranspose] = 52;
    bass[kOscillatorParams[0][kOscWaveform]] = 1;
    bass[kOscillatorParams[0][kOscColor]] = 0;
    bass[kPatchPolyphony] = 2;
    EXPECT_EQ(s.patches[1], bass);

    // The compiler's defaults, with the example's reverb decay and damping, compressor mode and output.
    std::array<uint8_t, kGlobalParamCount> g{};
    g[kReverbParams[kReverbDecay]] = 60;
    g[kReverbParams[kReverbDamping]] = 80;
    g[kReverbParams[kReverbLowCut]] = 20;
    g[kReverbParams[kReverbInput]] = 64;
    for (int i : {kDelayWet, kDelayFeedback, kDelayTimeLeft, kDelayTimeRight, kDelayLfoPhase})
        g[kGlobalDelayParams[i]] = 64;
    g[kGlobalMasterHighCut] = 127;
    g[kMasterCompressorParams[kCompMode]] = 1;  // peak
    g[kMasterCompressorParams[kCompThreshold]] = 127;
    g[kMasterCompressorParams[kCompRelease]] = 64;
    g[kMasterCompressorParams[kCompOutput]] = 64;
    EXPECT_EQ(s.globals, std::vector<uint8_t>(g.begin(), g.end()));
}

TEST(SongSource, FaultsNameFileLineAndWhat) {
    // `where` must open the message and `what` may stand anywhere in it. Some cases also give a
    // column, counted from 1: in the track playing "c4 d x" the x is the 30th character of its
    // line, and in the block pattern f/5 starts at the 7th.
    struct Case { const char* source; const char* where; const char* what; };
    const Case cases[] = {
        {"tempo: [1\n", "t.yaml:2:", "end of sequence"},
        {"title: x\nbogus: 1\n", "t.yaml:2:", "unknown key 'bogus'"},
        {"patches:\n  - name: a\n    filter1: {cutof: 3}\n", "t.yaml:3:", "unknown patch parameter 'filter1.cutof'"},
        {"patches:\n  - name: a\n    osc1: {waveform: saw}\n", "t.yaml:3:", "one of: off, triangle"},
        {"patches:\n  - name: a\n    pan: 128\n", "t.yaml:3:", "from 0 to 127"},
        {"patches:\n  - name: a\n    mods:\n      - {source: wheel, amount: 1, destination: pan}\n",
         "t.yaml:4:", "unknown modulation source 'wheel'"},
        {"patches:\n  - name: a\n    mods:\n      - {source: key, amount: 1, destination: env3.amount}\n",
         "t.yaml:4:", "unknown modulation destination"},
        {"patches:\n  - name: a\n    base: b\n", "t.yaml:3:", "no earlier patch named 'b'"},
        {"patches:\n  - name: a\n    programs: 1\n", "t.yaml:2:", "program 0 has no patch"},
        {"patches:\n  - {name: a}\n  - {name: a}\n", "t.yaml:3:", "second patch named 'a'"},
        {"globals:\n  reverbDecay: 256\n", "t.yaml:2:", "from 0 to 255"},
        {"globals:\n  reverbSize: 3\n", "t.yaml:2:", "unknown global parameter"},
        {"tempo:\n  - {bar: 1, bpm: 2}\n", "t.yaml:2:", "bpm"},
        {"tempo:\n  - {bar: 1, meter: 3/5}\n", "t.yaml:2:", "meter"},
        {"tracks:\n  - {channel: 17, play: c4}\n", "t.yaml:2:", "channel"},
        {"tracks:\n  - {channel: 1, patch: lead, play: c4}\n", "t.yaml:2:", "no patch named 'lead'"},
        {"tracks:\n  - {channel: 1, play: \"c4 d x\"}\n", "t.yaml:2:30:", "is not a note, rest or command (at 'x')"},
        {"patterns:\n  p: |\n    c4 d\n    e f/5\n", "t.yaml:4:7:", "whole number of ticks (at 'f/5')"},
        {"patterns:\n  p: $q\n  q: $p\n", "t.yaml:", "contains itself"},
        {"tracks:\n  - {channel: 3, play: \"cc7=5\"}\n", "t.yaml:", "channel 3 has program changes"},
        {"speech: [\"caf\\u00e9\"]\n", "t.yaml:1:", "printable ASCII"},
        {"drumPatch: kit\n", "t.yaml:1:", "no patch named 'kit'"},
        {"midi: no-such-file.mid\n", "t.yaml:1:", "no-such-file.mid"},
        // 2,002,000 events each: the limit holds for the tracks together.
        {"tracks:\n  - {channel: 1, play: \"((c/64)*1000)*1001\"}\n  - {channel: 2, play: \"((c/64)*1000)*1001\"}\n",
         "t.yaml:3:", "the tracks produce more than 4000000 events"},
    };
    for (const Case& c : cases) {
        try {
            // The source is passed as text; "t.yaml" is the name that messages give it. Reaching
            // the next line means that the fault went unnoticed.
            compileSource(c.source, "t.yaml");
            ADD_FAILURE() << c.source << ": no error";
        } catch (const SourceError& e) {
            const std::string message = e.what();
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(message.rfind(c.where, 0), 0u) << c.source << ": " << message;
            EXPECT_NE(message.find(c.what), std::string::npos) << c.source << ": " << message;
        }
    }
}

TEST(SongSource, BarAndBeatCountTheMeterOfTheirBar) {
    // 4/4, then a meter at bar 3 (tick 768) or at bar 2 beat 3 (tick 576, off the bar line).
    struct Case { const char* meter; const char* at; uint32_t tick; };
    // A beat is the meter's own unit: 96 ticks in 4/4, 48 in 6/8. Bar 4 beat 3 after the change to
    // 6/8 is thus 768 + 288 for the whole of bar 3 + 2 * 48 = 1152. In the last case the change at
    // 576 opens a 3/4 stretch of 288 ticks, bar 3 starts at 864 and its beat 2 is at 960.
    const Case cases[] = {
        {"{bar: 3, meter: 6/8}", "bar: 2, beat: 2", 480},
        {"{bar: 3, meter: 6/8}", "bar: 3, beat: 2", 816},  // the first bar of 6/8 counts eighths
        {"{bar: 3, meter: 6/8}", "bar: 4, beat: 3", 768 + 288 + 96},
        {"{bar: 2, beat: 3, meter: 3/4}", "bar: 2, beat: 2", 480},  // the bar cut short keeps 4/4
        {"{bar: 2, beat: 3, meter: 3/4}", "bar: 3, beat: 2", 576 + 288 + 96},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("tempo:\n  - ") + c.meter + "\ntracks:\n  - {channel: 1, " + c.at +
                                   ", play: \"c\"}\n";
        const CompiledSong compiled = compileSource(source, "t.yaml");
        // Guards the read of notes[0] below, the start of the single note played.
        ASSERT_FALSE(compiled.song.channels[0].notes.empty()) << source;
        EXPECT_EQ(compiled.song.channels[0].notes[0].tick, c.tick) << source;
    }
}

TEST(SongSource, DefaultBankCoversEveryProgram) {
    const CompiledSong bank = defaultBank();
    ASSERT_EQ(bank.song.patches.size(), 128u);
    EXPECT_EQ(bank.patchNames[0], "piano");
    EXPECT_EQ(bank.patchNames[33], "bass");
    EXPECT_EQ(bank.patchNames[127], "drums");
    // The drum program is the index of the last patch, the one named "drums" above.
    EXPECT_EQ(bank.drumProgram, 127);
    for (const auto& p : bank.song.patches) {
        // The header must be there before its modulation count can be read. The size then has to
        // be exact, so missing entries and stray bytes at the end both fail.
        ASSERT_GE(p.size(), size_t{kPatchHeaderSize});
        EXPECT_EQ(p.size(), size_t{kPatchHeaderSize} + kModEntrySize * p[kPatchModCount]);
        EXPECT_GE(p[kPatchPolyphony], 1);
    }
    const std::vector<uint8_t>& g = bank.song.globals;
    EXPECT_NE(g[kReverbParams[kReverbDamping]], 0);  // damping 0 would silence the reverb
    EXPECT_EQ(g[kMasterCompressorParams[kCompOutput]], 64);  // unity output gain ...
    EXPECT_EQ(g[kMasterCompressorParams[kCompAutoGain]], 0);  // ... with automatic make-up gain off
}

// Damaged sources end in a SourceError with a message, never in another exception.
TEST(SongSource, DamagedSourcesGiveSourceErrors) {
    const std::vector<uint8_t> bytes = songwrite::readFileBytes(VESPERINE_SOURCE_DIR "/docs/song-example.yaml", songwrite::FileKind::Source);
    const std::string text(bytes.begin(), bytes.end());
    // The fixed seed gives the generator the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    // Mostly characters with a meaning in YAML or in the note language, so that damage tends to
    // hit the structure and not just change a name.
    const std::string alphabet = " \n:-[]{}|$*/@=#',\"0123456789abcgrvpx";
    int failures = 0;
    for (int i = 0; i < 400; ++i) {
        std::string damaged = text;
        // Overwrites up to two characters and keeps the length. Both picks may hit the same place
        // or put back the character already there, so a damaged source can still be valid.
        for (int k = 0; k < 2; ++k) damaged[random() % damaged.size()] = alphabet[random() % alphabet.size()];
        try {
            // Returning normally is accepted here, unlike in the table of faults above, since some
            // damage does no harm.
            compileSource(damaged, "d.yaml");
        } catch (const SourceError& e) {
            ++failures;
            // Only the file name is required at the start, as the kind and place of the fault
            // differ from one damaged text to the next.
            EXPECT_EQ(std::string(e.what()).rfind("d.yaml", 0), 0u) << e.what();
        } catch (const std::exception& e) {
            // Another standard exception fails the test, and the whole damaged text is printed to
            // show which input caused it.
            ADD_FAILURE() << e.what() << "\n" << damaged;
        }
    }
    // Keeps the test from passing without testing much: more than 100 of the 400 texts must have
    // been rejected.
    EXPECT_GT(failures, 100);
}
