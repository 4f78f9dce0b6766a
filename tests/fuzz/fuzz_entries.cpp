// The three readers of outside data as the fuzzers drive them. A fault is an exception other
// than SourceError (or a sanitizer report): the fuzzer then stops with the input that caused it.
#include "tests/fuzz/fuzz_entries.h"

#include "player/song_player.h"
#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/song_decoder.h"
#include "tools/songwrite/song_writer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesperine::fuzz {

namespace {

constexpr int kMaxSteps = 2000;           // sequencer steps, as the start of `songtool events`
constexpr size_t kSmallImage = 4096;      // images this small are also rendered
constexpr uint32_t kBlock = 128;

volatile uint64_t gSink;  // keeps what is read from being optimised away

// What the compiler and the importer write must be an image the player accepts.
void checkWritten(const songwrite::Song& song) {
    const std::vector<uint8_t> image = songwrite::writeSong(song);
    auto parsed = std::make_unique<SongImage>();
    const char* why = "";
    if (!parseSong(image.data(), image.size(), *parsed, &why))
        throw std::logic_error(std::string("a written image does not parse: ") + why);
}

// One player for every input: its synthesizer is one large block, reinitialised at each open.
SongPlayer& player() {
    static SongPlayer* p = new SongPlayer;
    return *p;
}

uint64_t readAsInfo(const SongImage& s) {
    uint64_t sum = s.ticksPerQuarter + s.endTime;
    uint32_t tick = 0;
    for (uint32_t i = 0; i < s.timing.count; ++i) {
        tick += s.timing.delta(i);
        sum += tick + s.tempo(i) + s.timing.byte(7, i) + s.timing.byte(8, i) + s.timing.byte(9, i);
    }
    for (const ChannelSection& ch : s.channels) {
        sum += ch.noteCount;
        if (ch.noteCount == 0) continue;
        for (const EventList& list : ch.lists) sum += list.count;
    }
    sum += s.patchMap.count;
    for (uint32_t i = 0; i < s.speechTextCount; ++i) sum += std::strlen(s.speechTexts[i]);
    return sum;
}

}  // namespace

void songImage(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image(data, data + size);  // exact size: a read past it is caught
    auto parsed = std::make_unique<SongImage>();
    const bool accepted = parseSong(image.data(), image.size(), *parsed);
    SongPlayer& p = player();
    if (p.open(image.data(), image.size(), 44100) != accepted)
        throw std::logic_error("the player and the parser disagree about an image");
    if (!accepted) return;
    uint64_t sum = readAsInfo(p.image()) + p.lengthMs() + p.lengthFrames();

    p.sequencer().walk([&](const Sequencer& seq) { sum += seq.now() + seq.packet().size() + seq.packetFrame(); },
                       kMaxSteps);

    float buffer[2 * 4 * kBlock];
    const bool small = size <= kSmallImage;
    if (small) {
        p.playFrom(0);
        for (int block = 0; block < 4; ++block) p.render(buffer, kBlock, false);
    }
    const uint64_t middle = p.lengthMs() / 2;
    p.playFrom(static_cast<int32_t>(std::min<uint64_t>(middle, std::numeric_limits<int32_t>::max())));
    p.stop(5);  // 220 frames of fade
    if (small) p.render(buffer, 4 * kBlock, false);
    sum += static_cast<uint64_t>(p.state());
    p.close();
    gSink = sum;

    try {
        std::vector<std::string> warnings;
        const std::vector<uint8_t> midi =
            songsource::exportMidi(songwrite::decodeSong(image.data(), image.size(), "fuzz.song"), warnings);
        gSink = midi.size();
    } catch (const songsource::SourceError&) {
    }
}

void midiFile(const uint8_t* data, size_t size) {
    static const songsource::CompiledSong bank = songsource::defaultBank();
    const std::vector<uint8_t> file(data, data + size);
    songsource::CompiledSong song = bank;
    try {
        songsource::addMidi(song, songsource::importMidi(file.data(), file.size(), "fuzz.mid"));
    } catch (const songsource::SourceError&) {
        return;
    }
    checkWritten(song.song);
}

void songSource(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    songsource::CompiledSong song;
    try {
        song = songsource::compileSource(text, "/nonexistent-vesperine-fuzz/fuzz.yaml");
    } catch (const songsource::SourceError&) {
        return;
    }
    checkWritten(song.song);
}

}  // namespace vesperine::fuzz
