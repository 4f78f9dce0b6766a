// A song image read back into the writer's event lists: the inverse of writeSong.
#include "tools/songwrite/song_decoder.h"

#include "player/song_image.h"
#include "tools/songwrite/source_error.h"

#include <memory>

namespace vesperine::songwrite {

// Parses the image first and throws SourceError with the parser's reason when it is refused; the
// rest reads through the parsed view. Ticks and list values are stored as differences, so running
// sums restore the absolute ones. Globals and patch bodies are copied out byte for byte.
Song decodeSong(const uint8_t* image, size_t size, const std::string& name) {
    auto parsed = std::make_unique<SongImage>();
    const char* why = "";
    if (!parseSong(image, size, *parsed, &why))
        throw SourceError(name + ": not a valid song image: " + why);
    const SongImage& s = *parsed;
    Song song;
    song.ticksPerQuarter = s.ticksPerQuarter;
    song.endTime = s.endTime;
    uint32_t tick = 0;
    for (uint32_t i = 0; i < s.timing.count; ++i) {
        tick += s.timing.delta(i);
        // Only the tick is a sum here. The three delta planes and four tempo bytes per record come
        // first, so the single bytes start at plane 7.
        song.timing.push_back({tick, s.tempo(i), s.timing.byte(7, i), s.timing.byte(8, i), s.timing.byte(9, i)});
    }
    auto list = [](const EventList& l, int planes) {
        std::vector<Event> out;
        uint32_t t = 0;
        uint8_t a = 0, b = 0;
        for (uint32_t i = 0; i < l.count; ++i) {
            t += l.delta(i);
            // The sum wraps at 256 as the writer's difference does: 100 then 60 is stored as 100,
            // 216, and 100 + 216 = 316 gives 60 again.
            a = static_cast<uint8_t>(a + l.byte(3, i));
            if (planes == 2) b = static_cast<uint8_t>(b + l.byte(4, i));
            out.push_back({t, a, b});
        }
        return out;
    };
    for (int c = 0; c < 16; ++c) {
        const ChannelSection& sec = s.channels[c];
        // Such a channel is written as a lone zero count with no further lists, so its lists stay
        // empty.
        if (sec.noteCount == 0) continue;
        ChannelEvents& ch = song.channels[c];
        ch.notes = list(sec.lists[kListNotes], 2);
        ch.programs = list(sec.lists[kListProgram], 1);
        ch.pitchBends = list(sec.lists[kListPitchBend], 2);
        for (int k = 0; k < 7; ++k) ch.controllers[k] = list(sec.lists[kListController1 + k], 1);
    }
    song.globals.assign(s.globals, s.globals + kGlobalParamCount);
    for (uint32_t p = 0; p < s.patchMap.count; ++p) {
        const uint8_t* body = s.patchMap.patch(p);
        // A body's length follows from its own count of modulation entries.
        song.patches.emplace_back(body, body + kPatchHeaderSize + kModEntrySize * body[kPatchModCount]);
    }
    // The list otherwise stays empty, which writeSong encodes as a block of length zero.
    if (!s.speechDefault)
        for (uint32_t i = 0; i < s.speechTextCount; ++i) song.speech.emplace_back(s.speechTexts[i]);
    return song;
}

}  // namespace vesperine::songwrite
