// MIDI import and export: exact round trips, the finer points of note and controller handling,
// and malformed files that must give an error or a warning but never a crash.
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/song_decoder.h"
#include "tests/tools/smf_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace vesperine;
using namespace vesperine::songsource;
using songwrite::Event;
using songwrite::Song;

using vesperine::testing::Track;
using vesperine::testing::smf;

namespace {

// The fixed name "t.mid" matters: the malformed-file test expects errors and warnings to begin
// with "t.mid: ".
MidiImport import(const std::vector<uint8_t>& bytes) { return importMidi(bytes.data(), bytes.size(), "t.mid"); }

// Each event becomes tick:a,b and a space, so {480, 60, 110} reads "480:60,110 ". The expected
// strings in the tests carry that trailing space too. Events keep their list order, so a swap of
// two records at one tick shows as a difference.
std::string show(const std::vector<Event>& events) {
    std::string s;
    for (const Event& e : events)
        s += std::to_string(e.tick) + ":" + std::to_string(e.a) + "," + std::to_string(e.b) + " ";
    return s;
}

// The denominator is printed as stored, which is the power of two of a MIDI meter event: 3/4 time
// with 24 in the third field reads "3,2,24".
std::string showTiming(const Song& s) {
    std::string out;
    for (const auto& t : s.timing)
        out += std::to_string(t.tick) + ":" + std::to_string(t.tempo) + "/" + std::to_string(t.numerator) + "," +
               std::to_string(t.denominator) + "," + std::to_string(t.third) + " ";
    return out;
}

// Every list of every channel and the tempo map, in one comparable text.
std::string allEvents(const Song& s) {
    std::string out = "tpq " + std::to_string(s.ticksPerQuarter) + " timing " + showTiming(s) + "\n";
    for (int c = 0; c < 16; ++c) {
        const auto& ch = s.channels[c];
        // Whatever a channel without notes holds is left out of the text, so a difference there
        // does not fail a comparison. The end time is not in the text either and is compared
        // separately where it matters.
        if (ch.notes.empty()) continue;
        out += "ch" + std::to_string(c) + " notes " + show(ch.notes) + "programs " + show(ch.programs) +
               "bends " + show(ch.pitchBends);
        // List k holds controller k + 1, so controllers[6] is printed as cc7.
        for (int k = 0; k < 7; ++k) out += "cc" + std::to_string(k + 1) + " " + show(ch.controllers[k]);
        out += "\n";
    }
    return out;
}

// The packets the sequencer delivers, with their frames and ticks.
std::string eventStream(const std::vector<uint8_t>& image) {
    auto player = std::make_unique<SongPlayer>();
    // Both images of a comparison are opened at the same 44100, which lets their frame numbers be
    // compared directly.
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    std::string out;
    // One line per packet: its frame, its tick, then its bytes in decimal. A packet that moved,
    // changed or swapped places with another makes the two texts differ.
    player->sequencer().walk([&](const Sequencer& seq) {
        out += std::to_string(seq.packetFrame()) + " " + std::to_string(seq.now());
        for (uint8_t byte : seq.packet()) out += " " + std::to_string(byte);
        out += "\n";
    });
    return out;
}

// Sends a song through exportMidi and importMidi and checks the warnings of both directions on the
// way. What a MIDI file does not bring back, such as the patches, the caller has to restore before
// playing the result.
Song roundTrip(const Song& song) {
    std::vector<std::string> warnings;
    const std::vector<uint8_t> file = exportMidi(song, warnings);
    // Export warns about events after the end time, so a song passed here needs an endTime that
    // covers its events.
    EXPECT_TRUE(warnings.empty());
    MidiImport back = import(file);
    for (const auto& w : back.warnings)
        EXPECT_NE(w.find("speech generator"), std::string::npos) << w;  // the only one expected
    return back.song;
}

// Looks for a part of the text, so callers name just the telling words and not the file name or
// the full sentence.
bool hasWarning(const MidiImport& m, const std::string& what) {
    for (const auto& w : m.warnings)
        if (w.find(what) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(MidiFile, RoundTripOfTheBuiltinSongGivesTheSameEventStream) {
    const std::vector<uint8_t> original(kBuiltinSong, kBuiltinSong + kBuiltinSongSize);
    const Song song = songwrite::decodeSong(original.data(), original.size(), "builtin");
    Song back = roundTrip(song);
    // The lists are compared before the packets because a difference in them is far easier to
    // read.
    EXPECT_EQ(allEvents(back), allEvents(song));
    // Globals, patches and speech come from the original, so the packet comparison below judges
    // just what travelled through the MIDI file.
    back.globals = song.globals;
    back.patches = song.patches;
    back.speech = song.speech;
    // Packets are compared and not image bytes: the rewritten image may be laid out differently as
    // long as it plays the same.
    EXPECT_EQ(eventStream(songwrite::writeSong(back)), eventStream(original));
}

TEST(MidiFile, RoundTripOfHandMadeSongsIsExact) {
    std::vector<Song> songs;
    {
        Song s;  // the finer points of notes on one channel
        s.ticksPerQuarter = 480;
        auto& n = s.channels[0].notes;
        // Order within a tick must survive. At 480 the off precedes the on, which strikes key 60
        // again; at 600 the on precedes the off, which gives a note of no length. Sorting a tick
        // by kind of event would break one of the two. Key 65 is struck twice and released twice,
        // and neither pair may be merged.
        n = {{0, 60, 100}, {0, 64, 90}, {480, 60, 0}, {480, 60, 110},  // off then on at one tick
             {600, 62, 1}, {600, 62, 0},                               // on then off at one tick
             {700, 65, 80}, {710, 65, 70}, {720, 65, 0}, {730, 65, 0},  // a repeated note-on
             {960, 60, 0}, {960, 64, 0}, {1000, 127, 127}, {1001, 127, 0}, {1001, 0, 5}, {1002, 0, 0}};
        songs.push_back(s);
    }
    {
        Song s;  // every list, several records at one tick, sixteen channels
        s.ticksPerQuarter = 96;
        // Two records at tick 0 must both come back, in this order. 0xFFFFFF is the largest tempo
        // that fits the three bytes of a MIDI tempo event, and 1 is the smallest above zero.
        s.timing = {{0, 500000, 4, 2, 24}, {0, 400000, 3, 2, 24}, {96, 0xFFFFFF, 6, 3, 36}, {200, 1, 4, 2, 24}};
        for (int c = 0; c < 16; ++c) {
            auto& ch = s.channels[c];
            // Channel c starts at tick c with key 40 + c, so a mix-up of channels changes the
            // text.
            ch.notes = {{static_cast<uint32_t>(c), static_cast<uint8_t>(40 + c), 100},
                        {300, static_cast<uint8_t>(40 + c), 0}};
            ch.programs = {{0, static_cast<uint8_t>(c), 0}, {50, 7, 0}, {50, 127, 0}};
            // Centre, highest and lowest bend, the last two at one tick, where their order decides
            // which one holds.
            ch.pitchBends = {{0, 0, 64}, {10, 127, 127}, {10, 0, 0}};
            for (int k = 0; k < 7; ++k)
                ch.controllers[k] = {{static_cast<uint32_t>(k), static_cast<uint8_t>(k * 10), 0},
                                     {static_cast<uint32_t>(k), 127, 0}, {299, 0, 0}};
        }
        songs.push_back(s);
    }
    {
        Song s;  // a timing record at the end time, which still plays
        s.ticksPerQuarter = 96;
        // Export must treat tick 96 as still inside the song; a warning about an event after the
        // end would fail roundTrip.
        s.timing = {{0, 500000}, {96, 250000, 3, 2, 24}};
        s.channels[0].notes = {{0, 60, 100}, {96, 60, 0}};
        songs.push_back(s);
    }
    {
        Song s;  // the widest gaps and tick rate
        // 32767 is the largest rate the header can state in ticks per quarter, since the top bit
        // of that 16-bit field marks SMPTE timing.
        s.ticksPerQuarter = 32767;
        // Both gaps, from 0 to the note-on and from there to the note-off, are exactly 16777215
        // ticks. One tick more is refused, as the malformed-file test shows.
        s.channels[3].notes = {{0xFFFFFF, 60, 100}, {2 * 0xFFFFFF, 60, 0}};
        s.channels[3].controllers[0] = {{5, 3, 0}, {0xFFFFFF + 5, 4, 0}};
        // No record stands at tick 0, and the comparison demands that the round trip adds none.
        s.timing = {{0xFFFFFF, 250000}};
        songs.push_back(s);
    }
    for (Song& s : songs) {
        // The end time is the tick of the last note event, for instance 1002 for the first song
        // and 300 for the second. The imported end time must equal it.
        uint32_t last = 0;
        for (const auto& ch : s.channels)
            for (const auto& e : ch.notes) last = std::max(last, e.tick);
        s.endTime = last;
        const Song back = roundTrip(s);
        EXPECT_EQ(allEvents(back), allEvents(s));
        EXPECT_EQ(back.endTime, s.endTime);
    }
}

TEST(MidiFile, ExportLeavesOutWhatNeverPlays) {
    Song s;
    s.channels[0].notes = {{0, 60, 100}, {10, 60, 0}, {20, 61, 100}};
    // The end is inclusive: the note-off at tick 10 stays, while the note-on at 20 is dropped and
    // counted in the warning.
    s.endTime = 10;
    std::vector<std::string> warnings;
    const std::vector<uint8_t> file = exportMidi(s, warnings);
    // Stops the test here if the count is wrong, because the next line reads warnings[0].
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("1 events after the end time"), std::string::npos);
    EXPECT_EQ(show(import(file).song.channels[0].notes), "0:60,100 10:60,0 ");
}

TEST(MidiFile, ImportReadsNotesControllersAndTempo) {
    // The first argument of at() is the distance from the event before, so the steps 10, 5, 5, 5
    // and 5 put events at ticks 10, 15, 20, 25 and 30. The low half of a status byte is the
    // channel index: 0x92 goes to channels[2], 0x99 to channels[9].
    Track t;
    t.at(0, {0xFF, 0x58, 4, 3, 2, 24, 8})        // 3/4, then the tempo at the same tick: one record
        .at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20})  // 500000
        .at(0, {0xC2, 5})
        .at(0, {0xF0, 3, 0x7E, 0x7F, 0xF7})        // system exclusive
        .at(0, {0xFF, 0x01, 1, 'x'})               // a text event
        .at(0, {0x92, 60, 100})                    // after meta and sysex the status is given
        .at(0, {60, 90})                           // running status: the same key again
        .at(0, {64, 80})
        .at(10, {0xB2, 7, 99})
        .at(0, {1, 3})                             // running status on a controller
        .at(0, {64, 127})                          // sustain pedal: not carried
        .at(0, {0xA2, 60, 5})                      // key pressure
        .at(0, {0xD2, 7})                          // channel pressure
        .at(0, {0xE2, 0, 0x40})
        .at(5, {0x82, 64, 64})                     // note-off, default release velocity
        .at(0, {0x92, 64, 0})                      // note-off as a note-on with velocity 0
        .at(5, {0xB2, 123, 0})                     // all notes off: 60 is held twice
        .at(5, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40})  // 1000000
        .at(0, {0xFF, 0x03, 2, 'h', 'i'})          // a track name
        .at(5, {0x99, 36, 100})
        .at(0, {0x89, 36, 20})                     // a release velocity is dropped
        .at(0, {0xB9, 120, 0})                     // all sound off with nothing held
        .end();
    const MidiImport m = import(smf(0, 480, {t}));
    const Song& s = m.song;
    EXPECT_EQ(s.ticksPerQuarter, 480u);
    // Meter and tempo at tick 0 share one record. The tempo at tick 25 brings no meter of its own
    // and takes over 3,2,24 from the record before.
    EXPECT_EQ(showTiming(s), "0:500000/3,2,24 25:1000000/3,2,24 ");
    const auto& ch = s.channels[2];
    // Key 64 was struck once and released twice, and both releases are kept. All notes off at tick
    // 20 becomes one note-off for each note-on still held, hence two for key 60.
    EXPECT_EQ(show(ch.notes), "0:60,100 0:60,90 0:64,80 15:64,0 15:64,0 20:60,0 20:60,0 ");
    EXPECT_EQ(show(ch.programs), "0:5,0 ");
    EXPECT_EQ(show(ch.controllers[6]), "10:99,0 ");
    EXPECT_EQ(show(ch.controllers[0]), "10:3,0 ");
    EXPECT_EQ(show(ch.pitchBends), "10:0,64 ");
    // The release velocity of 20 is written as 0. All sound off finds nothing held on this channel
    // and adds no event.
    EXPECT_EQ(show(s.channels[9].notes), "30:36,100 30:36,0 ");
    EXPECT_EQ(s.endTime, 30u);
    // The space after "controller 64" keeps a longer number from matching. The two meta events are
    // the text and the track name. One note-off velocity is counted, not two, because the default
    // of 64 on key 64 is not reported as lost.
    for (const char* w : {"1 system exclusive", "1 key pressure", "1 channel pressure", "1 controller 64 ",
                          "2 meta events", "1 note-off velocities"})
        EXPECT_TRUE(hasWarning(m, w)) << w;
    // An exact count, so that an extra warning, say for controller 120 or 123, fails as well.
    EXPECT_EQ(m.warnings.size(), 6u);
    // What the file carried into the song comes back unchanged through export and import.
    EXPECT_EQ(allEvents(roundTrip(s)), allEvents(s));
}

// By the MIDI file standard a meta event ends running status, yet files that carry on with it are
// read all the same: 60, 0 after the text event still counts as a note-on with velocity 0.
TEST(MidiFile, RunningStatusCarriesOverMetaEvents) {
    Track t;
    t.at(0, {0x90, 60, 100}).at(0, {0xFF, 0x01, 1, 'x'}).at(10, {60, 0}).end();
    EXPECT_EQ(show(import(smf(0, 96, {t})).song.channels[0].notes), "0:60,100 10:60,0 ");
}

TEST(MidiFile, FormatOneTracksMergeByTickThenTrack) {
    Track tempo, a, b;
    tempo.at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).at(100, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}).end();
    a.at(0, {0x90, 60, 100}).at(100, {0x80, 60, 0}).end();
    b.at(100, {0x90, 60, 90}).at(50, {0x90, 60, 0}).end();  // starts where track a's note ends
    const MidiImport m = import(smf(1, 96, {tempo, a, b}));
    EXPECT_TRUE(m.warnings.empty());
    // At tick 100 the note-off of track a comes before the note-on of track b. The other way
    // round, the off would end the new note at once.
    EXPECT_EQ(show(m.song.channels[0].notes), "0:60,100 100:60,0 100:60,90 150:60,0 ");
    // The file states no meter, so both records carry 4,2,24, which is 4/4.
    EXPECT_EQ(showTiming(m.song), "0:500000/4,2,24 100:250000/4,2,24 ");
    EXPECT_EQ(allEvents(roundTrip(m.song)), allEvents(m.song));
}

TEST(MidiFile, MalformedFilesGiveAnErrorOrAWarning) {
    Track note;
    note.at(0, {0x90, 60, 100}).at(10, {0x80, 60, 0}).end();
    // The patches below rely on this layout: header length in bytes 4 to 7, format in 8 and 9,
    // track count in 10 and 11, division in 12 and 13, then the track chunk with its length in
    // bytes 18 to 21.
    const std::vector<uint8_t> good = smf(1, 96, {note});
    // Drops n bytes from the end: cut(good.size() - 10) leaves 10 bytes, four short of a whole
    // header.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.end() - n); };
    // The bytes become the track body as they are, so a case writes its own delta times and has an
    // end-of-track only if it lists one.
    auto with = [](std::initializer_list<uint8_t> events) {
        Track t;
        t.body = events;
        return smf(0, 96, {t});
    };
    std::vector<uint8_t> stray = good;
    stray.insert(stray.end(), {1, 2, 3});
    std::vector<uint8_t> shortHeader = good;
    shortHeader[7] = 4;
    std::vector<uint8_t> longHeader = good;  // two bytes more than the six that are read
    longHeader[7] = 8;
    // The track chunk now starts at byte 16. A reader that ignored the stated header length would
    // look for it two bytes too early.
    longHeader.insert(longHeader.begin() + 14, {0, 0});
    std::vector<uint8_t> smpte = good;
    smpte[12] = 0xE7;  // -25 frames per second
    std::vector<uint8_t> zero = good;
    zero[12] = zero[13] = 0;
    std::vector<uint8_t> format2 = good;
    format2[9] = 2;
    std::vector<uint8_t> noTrack(good.begin(), good.begin() + 14);
    std::vector<uint8_t> longChunk = good;
    longChunk[21] += 40;  // the track claims 40 bytes more than there are
    std::vector<uint8_t> hugeChunk = good;
    // Sets the top byte of the length, which then claims over four billion bytes and would be
    // negative as a signed 32-bit number.
    hugeChunk[18] = 0xFF;
    std::vector<uint8_t> unknownChunk = good;
    // A chunk of two data bytes between header and track; it must be skipped by its length for the
    // track to be found.
    unknownChunk.insert(unknownChunk.begin() + 14, {'X', 'f', 'o', 'o', 0, 0, 0, 2, 9, 9});

    // `message`: the error's, or a warning's; none for a file that reads without a warning.
    struct Case { const char* name; std::vector<uint8_t> bytes; bool error; const char* message; };
    // Two cases need working out. In "gap beyond 24 bits" the delta 88 80 80 00 is 8 shifted left
    // by 21, or 16777216, one above the limit. In "five-byte delta" the fourth byte still has its
    // top bit set, which asks for a fifth. Channels in messages count from 1, so status 0xB1 is
    // reported as MIDI channel 2.
    const std::vector<Case> cases = {
        {"empty file", {}, true, "not a Standard MIDI File"},
        {"another format", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, "not a Standard MIDI File"},
        {"header cut short", cut(good.size() - 10), true, "not a Standard MIDI File"},
        {"header length 4", shortHeader, true, "6 are needed"},
        {"header length 8", longHeader, false, nullptr},
        {"SMPTE timing", smpte, true, "SMPTE"},
        {"division 0", zero, true, "time division of 0"},
        {"format 2", format2, true, "format 2"},
        {"no track", noTrack, true, "no track chunk"},
        {"no notes", with({0, 0xB0, 7, 100, 0, 0xFF, 0x2F, 0}), true, "no notes"},
        {"data byte above 127", with({0, 0x90, 60, 200, 0, 0xFF, 0x2F, 0}), true, "data byte 0xC8 above 127"},
        {"status in place of data", with({0, 0x90, 0x80, 1}), true, "above 127 in a note-on"},
        {"data without status", with({0, 60, 100, 0, 0xFF, 0x2F, 0}), true, "without a status byte"},
        {"five-byte delta", with({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), true, "longer than four bytes"},
        {"system common status", with({0, 0xF2, 0, 0}), true, "does not belong"},
        {"gap beyond 24 bits", with({0, 0x90, 60, 1, 0x88, 0x80, 0x80, 0x00, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}),
         true, "16777215"},
        {"track length past the end", longChunk, false, "truncated"},
        {"huge track length", hugeChunk, false, "truncated"},
        {"cut inside an event", cut(5), false, "middle of an event"},
        {"no end of track", with({0, 0x90, 60, 1}), false, "no end-of-track"},
        {"meta past the chunk", with({0, 0x90, 60, 1, 0, 0xFF, 0x01, 50, 'a'}), false, "middle of an event"},
        {"stray bytes after the last chunk", stray, false, "stray bytes"},
        {"unknown chunk", unknownChunk, false, "chunks of unknown type"},
        {"fewer tracks than announced", smf(1, 96, {note}, 3), false, "announces 3 tracks"},
        {"bytes after end of track", with({0, 0x90, 60, 1, 0, 0xFF, 0x2F, 0, 0, 0x80, 60, 0}), false,
         "after its end-of-track"},
        {"a note never ends", with({0, 0x90, 60, 1, 0, 0xFF, 0x2F, 0}), false, "still held"},
        {"controllers on a channel without notes", with({0, 0xB1, 7, 1, 0, 0x90, 60, 1, 0, 0x80, 60, 0}),
         false, "MIDI channel 2 has 1 program changes"},
        {"tempo of 0", with({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0x90, 60, 1, 0, 0x80, 60, 0}), false,
         "1 malformed tempo"},
        {"speech channel", with({0, 0x9F, 60, 1, 0, 0x8F, 60, 0}), false, "speech generator"},
    };
    for (const Case& c : cases) {
        try {
            const MidiImport m = import(c.bytes);
            if (c.error) {
                // Records the failure and goes on, so one run reports the state of the remaining
                // cases too.
                ADD_FAILURE() << c.name << ": accepted";
                continue;
            }
            // A case without a message must give no warning whatsoever, not just lack a certain
            // one.
            if (c.message) EXPECT_TRUE(hasWarning(m, c.message)) << c.name << ": " << (m.warnings.empty() ? "" : m.warnings[0]);
            else EXPECT_TRUE(m.warnings.empty()) << c.name << ": " << m.warnings[0];
            // rfind with position 0 matches at the very start or not at all, which makes it a test
            // for a prefix.
            for (const auto& w : m.warnings) EXPECT_EQ(w.rfind("t.mid: ", 0), 0u) << w;
        } catch (const SourceError& e) {
            EXPECT_TRUE(c.error) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("t.mid: ", 0), 0u) << e.what();
        }
    }
}

// Every prefix of a file and many random corruptions of it are read to an end: an error or a
// song, never a crash or a read outside the bytes (the sanitizer build checks the latter).
TEST(MidiFile, CutAndCorruptedFilesNeverCrash) {
    // The track mixes running status, system exclusive, all notes off, a bend and a three-byte
    // delta time, and the file holds it twice, so cuts also fall between and inside later chunks.
    Track t;
    t.at(0, {0xFF, 0x51, 3, 7, 0xA1, 0x20}).at(0, {0x90, 60, 100}).at(10, {62, 90}).at(0, {0xF0, 2, 1, 0xF7});
    t.at(300, {0xB0, 123, 0}).at(0, {0xE0, 1, 2}).at(0x0FFFF0, {0x80, 60, 0}).end();
    const std::vector<uint8_t> file = smf(1, 96, {t, t});
    // Runs from the empty file up to and including the whole one.
    for (size_t n = 0; n <= file.size(); ++n) {
        // A copy of exactly n bytes, so that a read past the cut leaves the allocation and the
        // sanitizer can see it.
        const std::vector<uint8_t> part(file.begin(), file.begin() + n);
        try {
            importMidi(part.data(), part.size(), "t.mid");
        } catch (const SourceError&) {
        }
    }
    // The fixed seed gives the same corruptions in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes = file;
        // Up to three bytes change, fewer when a position is drawn twice or the new value equals
        // the old.
        for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        try {
            importMidi(bytes.data(), bytes.size(), "t.mid");
        } catch (const SourceError&) {
        }
    }
}

TEST(MidiFile, DrumChannelPlaysTheDrumPatch) {
    Track t;
    t.at(0, {0xC9, 0}).at(0, {0x99, 36, 100}).at(10, {0xC9, 25}).at(0, {0x89, 36, 0}).end();
    CompiledSong song = defaultBank();
    addMidi(song, import(smf(0, 96, {t})));
    // Both program changes on this channel, to 0 and to 25, have become 127 and kept their ticks.
    EXPECT_EQ(show(song.song.channels[9].programs), "0:127,0 10:127,0 ");

    Track u;
    u.at(0, {0x99, 36, 100}).at(10, {0x89, 36, 0}).end();
    CompiledSong other = defaultBank();
    addMidi(other, import(smf(0, 96, {u})));
    // Without a program change in the file, one to 127 is put at tick 0, so the first drum note
    // already finds its patch.
    EXPECT_EQ(show(other.song.channels[9].programs), "0:127,0 ");
}
