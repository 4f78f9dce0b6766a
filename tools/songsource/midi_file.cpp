// Standard MIDI Files to and from song events: formats 0 and 1, read with every length checked.
#include "tools/songsource/midi_file.h"

#include "tools/songsource/song_source.h"

#include <algorithm>
#include <map>

namespace vesperine::songsource {

namespace {

// Turns the bytes of a Standard MIDI File into a song, and writes a song back out as a format-1
// file. Import runs in two stages: the chunks are walked and the events of each track appended to
// one shared message list, then that list is merged by tick and dealt out to per-channel lists and
// a tempo map. The merge has to wait for the last track, because tracks overlap in time. Bad
// headers and bytes that cannot be parsed throw, while truncation and content a song cannot hold
// end as warnings. Export is independent of the reader and shares no state with it.
constexpr uint32_t kLastTick = 0xFFFFFFFE;

// Reads four bytes, so the caller must have checked that they exist. The first byte is widened
// before its shift because it would otherwise promote to int, where 0x80 or more shifted by 24
// does not fit.
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// One channel or meta message of the file, merged over all tracks.
struct Message {
    // Absolute ticks from the start of the track, not a delta; only this makes messages of
    // different tracks comparable when they are merged.
    uint32_t tick;
    uint8_t status;    // 0x80..0xEF, or 0xFF for the meta events kept (tempo, time signature)
    uint8_t data[4];   // two data bytes, or the meta type and up to three bytes
};

// Good for one read(): the messages, the drop counts and the result build up in members, and the
// result is moved out at the end. The bytes are borrowed, so they must outlive the reader.
class MidiReader {
public:
    MidiReader(const uint8_t* data, size_t size, const std::string& name)
        : data_(data), size_(size), name_(name) {}

    // Checks the header, walks the chunks to collect messages, then lets build() make the song.
    // Nothing is put into the channel lists before all chunks have been read.
    MidiImport read() {
        // 14 bytes are the 8 of the chunk head plus the 6 header fields. The size test comes first
        // so that the tag and the fields below are read only when they are there.
        if (size_ < 14 || std::string(reinterpret_cast<const char*>(data_), 4) != "MThd")
            fail("not a Standard MIDI File (no MThd header)");
        const uint32_t headerLength = be32(data_ + 4);
        if (headerLength < 6) fail("header chunk of " + std::to_string(headerLength) + " bytes; 6 are needed");
        // size_ is at least 14 here, so the subtraction cannot wrap. The check also keeps the
        // starting position of the chunk walk within the data.
        if (headerLength > size_ - 8) fail("header chunk runs past the end of the file");
        const int format = data_[8] << 8 | data_[9];
        const int trackCount = data_[10] << 8 | data_[11];
        const int division = data_[12] << 8 | data_[13];
        if (format > 2) fail("unknown format " + std::to_string(format));
        if (format == 2) fail("format 2 (independent sequences) cannot become one song");
        // A set top bit marks SMPTE time, where ticks count fractions of a second and not of a
        // quarter note.
        if (division & 0x8000) fail("SMPTE time division; only ticks per quarter note can become a song");
        if (division == 0) fail("a time division of 0 ticks per quarter note");
        out_.song.ticksPerQuarter = static_cast<uint32_t>(division);

        // Steps over the whole announced header, so one longer than 6 bytes is accepted and its
        // extra bytes are ignored.
        size_t pos = 8 + headerLength;
        int tracks = 0, otherChunks = 0;
        while (pos < size_) {
            if (size_ - pos < 8) {
                warn(std::to_string(size_ - pos) + " stray bytes at the end of the file");
                break;
            }
            const std::string type(reinterpret_cast<const char*>(data_ + pos), 4);
            uint32_t length = be32(data_ + pos + 4);
            pos += 8;
            // pos never exceeds size_, so the difference is the true number of bytes left.
            // Clamping the length lets a cut-off last track still give up its complete events, and
            // makes the loop end after this chunk.
            if (length > size_ - pos) {
                warn("chunk " + std::to_string(tracks + otherChunks + 1) + " ('" + printable(type) + "') claims " +
                     std::to_string(length) + " bytes but only " + std::to_string(size_ - pos) +
                     " are left; the file is truncated, reading what is there");
                length = static_cast<uint32_t>(size_ - pos);
            }
            if (type == "MTrk") {
                readTrack(data_ + pos, length, ++tracks);
            } else {
                ++otherChunks;
            }
            pos += length;
        }
        if (tracks == 0) fail("no track chunk (MTrk)");
        // The announced count is only compared, never used to steer the loop: the chunks actually
        // found decide what is read.
        if (tracks != trackCount)
            warn("the header announces " + std::to_string(trackCount) + " tracks, the file holds " +
                 std::to_string(tracks));
        if (format == 0 && tracks > 1) warn("format 0 with more than one track; all tracks were read");
        if (otherChunks) warn(std::to_string(otherChunks) + " chunks of unknown type skipped");
        build();
        return std::move(out_);
    }

private:
    const uint8_t* data_;
    size_t size_;
    std::string name_;
    MidiImport out_;
    std::vector<Message> messages_;
    std::map<std::string, uint32_t> dropped_;  // what a song image cannot carry, counted

    [[noreturn]] void fail(const std::string& what) const { throw SourceError(name_ + ": " + what); }
    void warn(const std::string& what) { out_.warnings.push_back(name_ + ": " + what); }

    static std::string printable(const std::string& s) {
        std::string out;
        for (char c : s) out += (c >= 32 && c < 127) ? c : '?';
        return out;
    }

    static std::string hex(uint8_t b) {
        const char* digits = "0123456789ABCDEF";
        return std::string("0x") + digits[b >> 4] + digits[b & 15];
    }

    // Appends the channel messages and the kept meta events of one track to messages_. When the
    // data runs out inside an event it warns and returns, keeping the complete events before it; a
    // byte that makes no sense where it stands throws instead.
    void readTrack(const uint8_t* p, uint32_t length, int track) {
        const std::string where = "track " + std::to_string(track);
        uint32_t pos = 0;
        // Kept in 64 bits so that adding a delta of up to 28 bits cannot wrap before the range
        // check sees it.
        uint64_t tick = 0;
        // 0 means no status seen yet, which no real status can equal because those have the top
        // bit set. Being local, it starts afresh in each track.
        uint8_t running = 0;
        auto truncated = [&]() { warn(where + " ends in the middle of an event; the rest of it was dropped"); };
        // A variable-length quantity of at most four bytes.
        auto vlq = [&](uint32_t& value) -> int {
            // Returns 1 when a value was read, 0 when the fourth byte still announces another, and
            // -1 when the track ends first. Each byte adds seven bits: 0x81 0x48 gives 1 << 7 | 72
            // = 200.
            value = 0;
            for (int i = 0; i < 4; ++i) {
                if (pos >= length) return -1;
                const uint8_t b = p[pos++];
                value = value << 7 | (b & 0x7F);
                if (!(b & 0x80)) return 1;
            }
            return 0;
        };
        while (pos < length) {
            const uint32_t eventAt = pos;
            uint32_t delta = 0;
            const int got = vlq(delta);
            if (got < 0) return truncated();
            if (got == 0) fail(where + ", byte " + std::to_string(eventAt) + ": a delta time longer than four bytes");
            tick += delta;
            // kLastTick stops one short of the largest 32-bit value, which buildTiming() needs as
            // its mark for an exhausted list.
            if (tick > kLastTick) fail(where + ": events later than tick " + std::to_string(kLastTick));
            if (pos >= length) return truncated();
            uint8_t status = p[pos];
            if (status & 0x80) {
                ++pos;
            } else {
                if (!running) fail(where + ", byte " + std::to_string(pos) + ": data byte " + hex(status) +
                                   " without a status byte before it");
                // pos is not moved here: the byte just looked at is already the first data byte of
                // the message and is read again below.
                status = running;
            }
            // Meta and system exclusive events cancel running status, but some writers go on
            // using it after them; keeping it reads both kinds of file.
            if (status == 0xFF) {
                if (pos >= length) return truncated();
                const uint8_t type = p[pos++];
                uint32_t n = 0;
                const int ok = vlq(n);
                if (ok < 0) return truncated();
                if (ok == 0) fail(where + ": a meta event length longer than four bytes");
                // Compared with what is left, not as pos + n, so a huge length cannot wrap around.
                // Everything after this may read n bytes from pos.
                if (n > length - pos) return truncated();
                meta(static_cast<uint32_t>(tick), type, p + pos, n);
                pos += n;
                // End of track closes the track even when bytes follow, and is the one way out of
                // this function without a warning if none do.
                if (type == 0x2F) {
                    if (pos < length) warn(where + ": " + std::to_string(length - pos) +
                                           " bytes after its end-of-track event were ignored");
                    return;
                }
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t n = 0;
                const int ok = vlq(n);
                if (ok < 0) return truncated();
                if (ok == 0) fail(where + ": a system exclusive length longer than four bytes");
                if (n > length - pos) return truncated();
                pos += n;
                ++dropped_["system exclusive messages"];
                continue;
            }
            if (status >= 0xF0)
                fail(where + ", byte " + std::to_string(eventAt) + ": status " + hex(status) +
                     " does not belong in a MIDI file");
            running = status;
            const int kind = status >> 4;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two. A wrong count would make the next byte be taken for a delta time.
            const int count = (kind == 0xC || kind == 0xD) ? 1 : 2;
            Message m{static_cast<uint32_t>(tick), status, {0, 0, 0, 0}};
            for (int i = 0; i < count; ++i) {
                if (pos >= length) return truncated();
                const uint8_t b = p[pos];
                if (b & 0x80)
                    fail(where + ", byte " + std::to_string(pos) + ": data byte " + hex(b) + " above 127 in a " +
                         kindName(kind) + " message");
                m.data[i] = b;
                ++pos;
            }
            // Reached only with all data bytes read and below 128, so build() can index its
            // 128-entry tables with them directly.
            messages_.push_back(m);
        }
        warn(where + " has no end-of-track event");
    }

    static std::string kindName(int kind) {
        switch (kind) {
            case 0x8: return "note-off";
            case 0x9: return "note-on";
            case 0xA: return "key pressure";
            case 0xB: return "controller";
            case 0xC: return "program change";
            case 0xD: return "channel pressure";
            default: return "pitch bend";
        }
    }

    // Keeps tempo and time signature events and counts the others. The caller has checked that n
    // bytes can be read at d.
    void meta(uint32_t tick, uint8_t type, const uint8_t* d, uint32_t n) {
        if (type == 0x2F) return;
        if (type == 0x51) {
            // Three bytes, high first, giving microseconds per quarter note: 07 A1 20 is 500000. A
            // wrong length is turned into 0 without touching d, and is then dropped like a real 0.
            const uint32_t tempo = n == 3 ? static_cast<uint32_t>(d[0]) << 16 | d[1] << 8 | d[2] : 0;
            if (n != 3 || tempo == 0) {
                ++dropped_["malformed tempo events"];
                return;
            }
            messages_.push_back({tick, 0xFF, {0x51, d[0], d[1], d[2]}});
            return;
        }
        if (type == 0x58) {
            if (n < 3) {
                ++dropped_["malformed time signatures"];
                return;
            }
            // Only the first three payload bytes are kept, since that is all a timing record
            // stores; a fourth byte is left behind.
            messages_.push_back({tick, 0xFF, {0x58, d[0], d[1], d[2]}});
            return;
        }
        ++dropped_["meta events (names, texts, markers, key signatures, ...)"];
    }

    // Deals the collected messages out to the channels, builds the tempo map, clears channels
    // without notes, then reports what was lost. The end time is worked out after the clearing,
    // and the gap check comes last because it looks at the finished lists.
    void build() {
        // Tracks were read one after another; a stable sort merges them by tick.
        std::stable_sort(messages_.begin(), messages_.end(),
                         [](const Message& x, const Message& y) { return x.tick < y.tick; });
        songwrite::Song& s = out_.song;
        // Number of note-ons still waiting for a note-off, per channel and key. It is a count and
        // not a flag because a key may be struck again before it is released.
        uint8_t held[16][128] = {};
        uint32_t releaseVelocities = 0;
        std::map<int, uint32_t> otherControllers;
        std::vector<std::pair<uint32_t, uint32_t>> tempos;  // tick, tempo
        std::vector<std::pair<uint32_t, songwrite::TimingEvent>> signatures;
        for (const Message& m : messages_) {
            // For the meta events (status 0xFF) this gives 15, but their branch does not touch ch.
            const int c = m.status & 15;
            songwrite::ChannelEvents& ch = s.channels[c];
            switch (m.status >> 4) {
                case 0x8:
                case 0x9:
                    if ((m.status >> 4) == 0x9 && m.data[1] > 0) {
                        ch.notes.push_back({m.tick, m.data[0], m.data[1]});
                        // Stops at 255 so the byte cannot wrap to 0 and make held notes look
                        // released.
                        if (held[c][m.data[0]] < 255) ++held[c][m.data[0]];
                    } else {
                        // A note-on with velocity 0 is a note-off by the MIDI standard. Both forms
                        // are stored the same way, as a note event with velocity 0.
                        ch.notes.push_back({m.tick, m.data[0], 0});
                        if (held[c][m.data[0]]) --held[c][m.data[0]];
                        // Velocities 0 and 64 are what senders without release sensing use, so
                        // only other values count as lost information.
                        if ((m.status >> 4) == 0x8 && m.data[1] != 0 && m.data[1] != 64) ++releaseVelocities;
                    }
                    break;
                case 0xA: ++dropped_["key pressure (aftertouch) messages"]; break;
                case 0xB: {
                    const int k = m.data[0];
                    // Controllers 1 to 7 go to slots 0 to 6; the value goes in the first data
                    // field and the second stays 0.
                    if (k >= 1 && k <= 7) {
                        ch.controllers[k - 1].push_back({m.tick, m.data[1], 0});
                    } else if (k == 120 || k >= 123) {
                        // Controllers 120 and 123 to 127 silence a channel. The song gets explicit
                        // note-offs instead, one for each pending note-on: a key struck twice gets
                        // two.
                        for (int key = 0; key < 128; ++key)
                            for (; held[c][key]; --held[c][key])
                                ch.notes.push_back({m.tick, static_cast<uint8_t>(key), 0});
                    } else {
                        ++otherControllers[k];
                    }
                    break;
                }
                case 0xC: ch.programs.push_back({m.tick, m.data[0], 0}); break;
                case 0xD: ++dropped_["channel pressure (aftertouch) messages"]; break;
                // Low seven bits first, then the high seven, in the order of the MIDI message.
                case 0xE: ch.pitchBends.push_back({m.tick, m.data[0], m.data[1]}); break;
                default:
                    if (m.data[0] == 0x51) {
                        tempos.push_back({m.tick, static_cast<uint32_t>(m.data[1]) << 16 | m.data[2] << 8 | m.data[3]});
                    } else {
                        songwrite::TimingEvent t;
                        t.numerator = m.data[1];
                        t.denominator = m.data[2];
                        t.third = m.data[3];
                        signatures.push_back({m.tick, t});
                    }
                    break;
            }
        }
        buildTiming(tempos, signatures);

        bool anyNote = false;
        for (int c = 0; c < 16; ++c) {
            songwrite::ChannelEvents& ch = s.channels[c];
            if (!ch.notes.empty()) {
                anyNote = true;
                continue;
            }
            // Counted before the channel is emptied, so the warning can say how much is lost.
            size_t other = ch.programs.size() + ch.pitchBends.size();
            for (auto& k : ch.controllers) other += k.size();
            if (other) {
                warn("MIDI channel " + std::to_string(c + 1) + " has " + std::to_string(other) +
                     " program changes, controllers or bends but no notes; a song image carries none of them");
                // Emptying the channel here also keeps its late events from stretching the end
                // time computed below.
                ch = {};
            }
        }
        if (!anyNote) fail("no notes");
        if (!s.channels[15].notes.empty())
            warn("MIDI channel 16 drives the speech generator; its notes sound through it");

        uint32_t hanging = 0;
        for (auto& channel : held)
            for (uint8_t n : channel) hanging += n;
        if (hanging) warn(std::to_string(hanging) + " notes are still held at the end (no note-off)");
        if (releaseVelocities)
            dropped_["note-off velocities (other than 0 and 64)"] += releaseVelocities;
        // Merged into dropped_ under one key per controller number, so a single loop reports every
        // kind of loss.
        for (const auto& [k, n] : otherControllers)
            dropped_["controller " + std::to_string(k) + " messages"] += n;
        for (const auto& [what, n] : dropped_)
            warn("not carried by a song image: " + std::to_string(n) + " " + what);

        // The end time is the tick of the last event kept, timing records included. Each list is
        // in tick order, so its last element is enough. The position of an end-of-track event
        // plays no part.
        uint32_t last = 0;
        for (const auto& t : s.timing) last = std::max(last, t.tick);
        for (const auto& ch : s.channels) {
            for (const auto* list : {&ch.notes, &ch.programs, &ch.pitchBends})
                if (!list->empty()) last = std::max(last, list->back().tick);
            for (const auto& k : ch.controllers)
                if (!k.empty()) last = std::max(last, k.back().tick);
        }
        s.endTime = last;
        checkGaps();
    }

    // The i-th tempo event of a tick pairs with the i-th time signature of that tick; a record
    // without one of them keeps the value in force.
    void buildTiming(const std::vector<std::pair<uint32_t, uint32_t>>& tempos,
                     const std::vector<std::pair<uint32_t, songwrite::TimingEvent>>& signatures) {
        // Carries the values in force from record to record; before the first tempo or signature
        // event it holds the defaults of TimingEvent.
        songwrite::TimingEvent current;
        size_t i = 0, j = 0;
        while (i < tempos.size() || j < signatures.size()) {
            // The next tick at which either list has an event. An exhausted list supplies
            // 0xFFFFFFFF, which no event can have, so the other one decides.
            const uint32_t tick = std::min(i < tempos.size() ? tempos[i].first : kLastTick + 1u,
                                           j < signatures.size() ? signatures[j].first : kLastTick + 1u);
            while ((i < tempos.size() && tempos[i].first == tick) ||
                   (j < signatures.size() && signatures[j].first == tick)) {
                // Each pass takes at most one event from each list and writes one record. Two
                // tempos and one signature at tick 0 give two records, the second with the new
                // tempo and the same signature.
                if (i < tempos.size() && tempos[i].first == tick) current.tempo = tempos[i++].second;
                if (j < signatures.size() && signatures[j].first == tick) {
                    const songwrite::TimingEvent& t = signatures[j++].second;
                    current.numerator = t.numerator;
                    current.denominator = t.denominator;
                    current.third = t.third;
                }
                current.tick = tick;
                out_.song.timing.push_back(current);
            }
        }
    }

    // Measures each list separately, as one busy list does not shorten the gaps in another. Relies
    // on ascending ticks; otherwise the unsigned difference would wrap.
    void checkGaps() const {
        auto check = [&](const std::vector<uint32_t>& ticks) {
            // Starting at 0 makes the distance from the start of the song to the first event count
            // as a gap too.
            uint32_t previous = 0;
            for (uint32_t t : ticks) {
                if (t - previous > 0xFFFFFF)
                    fail("two events " + std::to_string(t - previous) +
                         " ticks apart; a song image holds gaps of at most 16777215 ticks");
                previous = t;
            }
        };
        std::vector<uint32_t> ticks;
        for (const auto& t : out_.song.timing) ticks.push_back(t.tick);
        check(ticks);
        for (const auto& ch : out_.song.channels) {
            auto list = [&](const std::vector<songwrite::Event>& l) {
                ticks.clear();
                for (const auto& e : l) ticks.push_back(e.tick);
                check(ticks);
            };
            list(ch.notes);
            list(ch.programs);
            list(ch.pitchBends);
            for (const auto& k : ch.controllers) list(k);
        }
    }
};

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Splits the value into groups of seven bits, lowest first, then writes them in reverse with the
// top bit set on all but the last: 200 becomes 0x81 0x48. Five groups cover any 32-bit value, and
// 0 still gives one byte.
void putVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) out.push_back(bytes[--n] | 0x80);
    out.push_back(bytes[0]);
}

// The length goes before the data, so a track is built completely in its own buffer before it is
// added to the file.
void putTrack(std::vector<uint8_t>& file, const std::vector<uint8_t>& body) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBe32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
}

}  // namespace

MidiImport importMidi(const uint8_t* data, size_t size, const std::string& name) {
    return MidiReader(data, size, name).read();
}

// Builds each track in memory, and the file only after all of them, since the header needs their
// number. A value the format cannot hold throws before anything is returned.
std::vector<uint8_t> exportMidi(const songwrite::Song& song, std::vector<std::string>& warnings) {
    // The top bit of the 16-bit division would mark SMPTE time, which leaves 15 bits for the
    // ticks.
    if (song.ticksPerQuarter == 0 || song.ticksPerQuarter > 0x7FFF)
        throw SourceError("ticks per quarter " + std::to_string(song.ticksPerQuarter) +
                          " cannot be written to a MIDI file (1..32767)");
    const uint32_t end = song.endTime;
    uint32_t late = 0;

    struct Out { uint32_t tick; int order; size_t index; uint8_t status, a, b; int count; };
    std::vector<std::vector<uint8_t>> tracks;

    std::vector<uint8_t> tempoTrack;
    uint32_t now = 0;
    for (const auto& t : song.timing) {
        if (t.tick > end) {
            ++late;
            continue;
        }
        if (t.tempo == 0 || t.tempo > 0xFFFFFF)
            throw SourceError("tempo " + std::to_string(t.tempo) + " cannot be written to a MIDI file");
        // Timing records are written in the order given, not sorted here, so they must come in
        // ascending ticks. A second record at the same tick gets a delta of 0.
        putVlq(tempoTrack, t.tick - now);
        now = t.tick;
        tempoTrack.insert(tempoTrack.end(), {0xFF, 0x51, 3, static_cast<uint8_t>(t.tempo >> 16),
                                             static_cast<uint8_t>(t.tempo >> 8), static_cast<uint8_t>(t.tempo)});
        putVlq(tempoTrack, 0);
        // Delta 0 puts the signature on the tick of the tempo before it. The closing 8 is the
        // usual count of thirty-second notes per quarter, which a timing record does not store.
        tempoTrack.insert(tempoTrack.end(), {0xFF, 0x58, 4, t.numerator, t.denominator, t.third, 8});
    }
    putVlq(tempoTrack, 0);
    tempoTrack.insert(tempoTrack.end(), {0xFF, 0x2F, 0});
    tracks.push_back(tempoTrack);

    for (int c = 0; c < 16; ++c) {
        const songwrite::ChannelEvents& ch = song.channels[c];
        // A channel without notes gets no track, and its late events are not counted either.
        if (ch.notes.empty()) continue;
        std::vector<Out> events;
        auto add = [&](const std::vector<songwrite::Event>& list, int order, uint8_t status, int count,
                       int controller) {
            for (size_t i = 0; i < list.size(); ++i) {
                const songwrite::Event& e = list[i];
                if (e.tick > end) {
                    ++late;
                    continue;
                }
                // A controller list stores only values, so its number becomes the first data byte:
                // value 64 in slot 6 of channel 0 is written as B0 07 40.
                if (controller) events.push_back({e.tick, order, i, status, static_cast<uint8_t>(controller), e.a, 2});
                else events.push_back({e.tick, order, i, status, e.a, e.b, count});
            }
        };
        // The order in which the sequencer writes one tick: program, controllers, bend, notes.
        add(ch.programs, 0, static_cast<uint8_t>(0xC0 | c), 1, 0);
        for (int k = 0; k < 7; ++k) add(ch.controllers[k], 1 + k, static_cast<uint8_t>(0xB0 | c), 2, k + 1);
        add(ch.pitchBends, 8, static_cast<uint8_t>(0xE0 | c), 2, 0);
        // Note-offs stay note-ons with velocity 0, so they share a status byte with the note-ons
        // and running status can leave it out.
        add(ch.notes, 9, static_cast<uint8_t>(0x90 | c), 2, 0);
        std::stable_sort(events.begin(), events.end(), [](const Out& x, const Out& y) {
            if (x.tick != y.tick) return x.tick < y.tick;
            return x.order < y.order;  // within a list the stable sort keeps the stored order
        });
        std::vector<uint8_t> body;
        // No channel status is 0, so the first event of a track is sure to write its own.
        uint8_t running = 0;
        now = 0;
        for (const Out& e : events) {
            putVlq(body, e.tick - now);
            now = e.tick;
            if (e.status != running) body.push_back(e.status);
            running = e.status;
            // A data byte with the top bit set would be read back as a status byte and derail the
            // rest of the track.
            if (e.a > 127 || (e.count == 2 && e.b > 127))
                throw SourceError("channel " + std::to_string(c) + " holds a data value above 127 at tick " +
                                  std::to_string(e.tick) + ", which a MIDI file cannot carry");
            body.push_back(e.a);
            if (e.count == 2) body.push_back(e.b);
        }
        putVlq(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0});
        tracks.push_back(body);
    }
    if (late) warnings.push_back(std::to_string(late) + " events after the end time were left out (they never play)");

    // Header length 6 and format 1, each high byte first; the track count and the division follow
    // in the same order.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    file.push_back(static_cast<uint8_t>(tracks.size() >> 8));
    file.push_back(static_cast<uint8_t>(tracks.size()));
    file.push_back(static_cast<uint8_t>(song.ticksPerQuarter >> 8));
    file.push_back(static_cast<uint8_t>(song.ticksPerQuarter));
    for (const auto& t : tracks) putTrack(file, t);
    return file;
}

}  // namespace vesperine::songsource
