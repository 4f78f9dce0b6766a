// Builds song images from readable event lists: plane-by-plane lists, delta times, delta values.
#include "tools/songwrite/song_writer.h"

#include "synth/little_endian.h"

#include <algorithm>
#include <stdexcept>

namespace vesperine::songwrite {

// Lays a song out as one run of bytes in a fixed order: resolution and end time, timing, sixteen
// channels, globals, patch map, speech. Nothing is tagged, so a reader finds each part by the
// counts and lengths written before it, and the order of the calls in writeSong is the format.
// Event lists are sorted in a copy, turned into differences and split into planes; patchMapBody
// and speechBody build their blocks apart, because the length has to go out first.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    writeU32Le(out.data() + out.size() - 4, v);
}

namespace {

std::vector<Event> sortedByTick(std::vector<Event> events) {
    // Stable, so events on the same tick keep the order they were given in, such as a note-off
    // ahead of the next note-on of the same key.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& x, const Event& y) { return x.tick < y.tick; });
    return events;
}

// Appends the three delta-time planes of ticks.
void putDeltaPlanes(std::vector<uint8_t>& out, const std::vector<uint32_t>& ticks) {
    std::vector<uint32_t> deltas;
    uint32_t previous = 0;
    for (uint32_t t : ticks) {
        // Ticks must be ascending, since the subtraction is unsigned. The first gap counts from
        // tick 0, so a late first event can exceed the limit too.
        const uint32_t d = t - previous;
        if (d > 0xFFFFFF) throw std::invalid_argument("gap of more than 16777215 ticks");
        deltas.push_back(d);
        previous = t;
    }
    // All low bytes go first, then all middle, then all high ones: ticks 10 and 310 give deltas 10
    // and 300, written as 0A 2C, 00 01, 00 00.
    for (int plane = 0; plane < 3; ++plane)
        for (uint32_t d : deltas) out.push_back(static_cast<uint8_t>(d >> (8 * plane)));
}

// Count, delta planes, then one difference plane per data byte.
void putList(std::vector<uint8_t>& out, const std::vector<Event>& unsorted, int dataPlanes) {
    const std::vector<Event> events = sortedByTick(unsorted);
    putU32(out, static_cast<uint32_t>(events.size()));
    std::vector<uint32_t> ticks;
    for (const Event& e : events) ticks.push_back(e.tick);
    putDeltaPlanes(out, ticks);
    for (int plane = 0; plane < dataPlanes; ++plane) {
        // Each plane starts again from 0, as the decoder's sums do. Values 60, 64, 60 become 60,
        // 4, 252, the last being -4 modulo 256.
        uint8_t running = 0;
        for (const Event& e : events) {
            const uint8_t value = plane == 0 ? e.a : e.b;
            out.push_back(static_cast<uint8_t>(value - running));
            running = value;
        }
    }
}

}  // namespace

std::vector<uint8_t> patchBody(const PatchParams& params, uint8_t polyphony,
                               const std::vector<ModEntry>& mods) {
    // The count is stored in a single byte, from which the decoder also works out the body's
    // length.
    if (mods.size() > 255) throw std::invalid_argument("more than 255 modulation entries");
    std::vector<uint8_t> body(params.begin(), params.end());
    body.push_back(polyphony);
    body.push_back(static_cast<uint8_t>(mods.size()));
    for (const ModEntry& m : mods) {
        body.push_back(m.source);
        body.push_back(m.amount);
        body.push_back(m.destination);
    }
    return body;
}

std::vector<uint8_t> patchMapBody(const std::vector<std::vector<uint8_t>>& patches) {
    std::vector<uint8_t> out;
    // Offsets count from the start of the map, table included: bodies of 40 and 50 bytes follow an
    // 8-byte table, at 8 and 48.
    uint32_t offset = static_cast<uint32_t>(4 * patches.size());
    for (const auto& p : patches) {
        putU32(out, offset);
        offset += static_cast<uint32_t>(p.size());
    }
    for (const auto& p : patches) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> speechBody(const std::vector<std::string>& texts) {
    std::vector<uint8_t> out;
    putU32(out, static_cast<uint32_t>(texts.size()));
    // Here a count precedes the table, so the first text starts after both. "ab" and "c" lie at 12
    // and 15, as each text takes one more byte for its closing zero.
    uint32_t offset = static_cast<uint32_t>(4 + 4 * texts.size());
    for (const auto& t : texts) {
        putU32(out, offset);
        offset += static_cast<uint32_t>(t.size() + 1);
    }
    for (const auto& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> writeSong(const Song& song) {
    std::vector<uint8_t> out;
    putU32(out, song.ticksPerQuarter);
    putU32(out, song.endTime);

    std::vector<TimingEvent> timing = song.timing;
    // The planes below all run over this one sorted copy, so that index i means the same record in
    // each.
    std::stable_sort(timing.begin(), timing.end(),
                     [](const TimingEvent& x, const TimingEvent& y) { return x.tick < y.tick; });
    putU32(out, static_cast<uint32_t>(timing.size()));
    std::vector<uint32_t> ticks;
    for (const auto& t : timing) ticks.push_back(t.tick);
    putDeltaPlanes(out, ticks);
    // Tempos are whole four-byte values, neither split into planes nor stored as differences.
    for (const auto& t : timing) putU32(out, t.tempo);
    for (const auto& t : timing) out.push_back(t.numerator);
    for (const auto& t : timing) out.push_back(t.denominator);
    for (const auto& t : timing) out.push_back(t.third);

    for (int c = 0; c < 16; ++c) {
        const ChannelEvents& ch = song.channels[c];
        if (ch.notes.empty()) {
            bool other = !ch.programs.empty() || !ch.pitchBends.empty();
            for (const auto& k : ch.controllers) other = other || !k.empty();
            // A zero note count ends the channel's section, leaving no place for other lists; the
            // song is refused rather than written without them.
            if (other)
                throw std::invalid_argument("channel " + std::to_string(c) +
                                            " has events but no notes");
            putU32(out, 0);
            continue;
        }
        // The order and the number of data planes must match what decodeSong reads. Notes and
        // pitch bends use both data bytes, the others just the first.
        putList(out, ch.notes, 2);
        putList(out, ch.programs, 1);
        putList(out, ch.pitchBends, 2);
        for (const auto& k : ch.controllers) putList(out, k, 1);
    }

    putU32(out, static_cast<uint32_t>(song.globals.size()));
    out.insert(out.end(), song.globals.begin(), song.globals.end());

    const std::vector<uint8_t> map = patchMapBody(song.patches);
    putU32(out, static_cast<uint32_t>(map.size()));
    out.insert(out.end(), map.begin(), map.end());

    // speechBody would give four bytes even for no texts, a zero count, so an empty list is
    // written as length zero instead.
    if (song.speech.empty()) {
        putU32(out, 0);
    } else {
        const std::vector<uint8_t> speech = speechBody(song.speech);
        putU32(out, static_cast<uint32_t>(speech.size()));
        out.insert(out.end(), speech.begin(), speech.end());
    }
    return out;
}

}  // namespace vesperine::songwrite
