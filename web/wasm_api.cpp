// The web page's entry into the engine: C functions that the page's worklet, its render worker
// and the tests call on a WebAssembly instance of the synthesizer and the song player. The
// caller copies a song image into a buffer from vsp_alloc; the memory can grow on any call that
// opens a song, so views of it are taken afresh after such a call.
#include "data/builtin_song.h"
#include "player/packet_messages.h"
#include "player/pcm.h"
#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_image.h"
#include "player/song_names.h"
#include "player/song_player.h"
#include "player/wave_header.h"
#include "synth/synth.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

// A whole song from its start, slice by slice, as songtool render writes it: the image's own
// sequencer and synthesizer, stepped by the cursor.
struct SongRender {
    std::vector<uint8_t> bytes;  // the image, which the parse points into
    SongImage image;
    SoundSet sound;
    Synth synth;
    Sequencer sequencer{image, sound, synth};
    SongCursor cursor{synth, sequencer};
    uint64_t lengthFrames = 0;
};

std::unique_ptr<SongRender> songRender;

// A note of the render's song, for the page's picture: from its note-on to its note-off (or the
// song's end), in frames at the render's rate.
struct Note {
    uint32_t start;
    uint32_t end;
    uint8_t channel;  // 0..15
    uint8_t key;
    uint8_t velocity;
    uint8_t unused;
};
static_assert(sizeof(Note) == 12);
std::vector<Note> songNotes;

// The notes of the song's packets, as `songtool sync` lists their note-ons and note-offs; a
// note-on of a key already down ends the note before it.
void collectNotes(const Sequencer& sequencer, std::vector<Note>& notes, int32_t (&down)[16][128]) {
    const auto frame = static_cast<uint32_t>(sequencer.packetFrame());
    forEachMessage(sequencer.packet(), [&](const PacketMessage& m) {
        if ((m.kind() != 0x9 && m.kind() != 0x8) || m.data1 > 127) return;
        int32_t& open = down[m.channel()][m.data1];
        if (open >= 0) notes[open].end = frame;
        open = -1;
        if (m.kind() == 0x9 && m.data2 != 0) {
            open = static_cast<int32_t>(notes.size());
            notes.push_back({frame, frame, static_cast<uint8_t>(m.channel()), m.data1, m.data2, 0});
        }
    });
}
// The transport of a worklet: plays from a position, stops with a fade, renders in real time.
struct SongPlay {
    std::vector<uint8_t> bytes;  // the image, which the player reads in place
    SongPlayer player;
};
std::unique_ptr<SongPlay> songPlay;
const char* lastError = "";

constexpr uint32_t kChunkFrames = 1024;  // frames converted to 16 bits at a time

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* vsp_alloc(uint32_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void vsp_free(void* p) { std::free(p); }

// Why the last open failed, as one line.
EMSCRIPTEN_KEEPALIVE const char* vsp_error() { return lastError; }

// "TITLE - AUTHOR" of the built-in song: the page's heading and, with ".wav", its render's name.
EMSCRIPTEN_KEEPALIVE const char* vsp_builtin_label() {
    static const std::string label = songLabel(kBuiltinSongNames);
    return label.c_str();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* vsp_builtin_song() { return kBuiltinSong; }
EMSCRIPTEN_KEEPALIVE uint32_t vsp_builtin_song_size() { return static_cast<uint32_t>(kBuiltinSongSize); }

// Copies the image and sets the render at its start, at `sampleRate` frames per second (8000
// to 96000). 1 on success; 0, with vsp_error saying why, otherwise.
EMSCRIPTEN_KEEPALIVE int vsp_render_open(const uint8_t* image, uint32_t size, uint32_t sampleRate) {
    songRender.reset();
    if (!supportedSampleRate(sampleRate)) {
        lastError = "the sample rate is outside 8000 to 96000 Hz";
        return 0;
    }
    auto render = std::unique_ptr<SongRender>(new (std::nothrow) SongRender);
    if (!render) {
        lastError = "out of memory";
        return 0;
    }
    render->bytes.assign(image, image + size);
    const char* why = "not a song image";
    if (!parseSong(render->bytes.data(), render->bytes.size(), render->image, &why)) {
        lastError = why;
        return 0;
    }
    render->sound = soundSetOf(render->image);
    render->sequencer.setSampleRate(sampleRate);
    // The song's length, for a render's progress, and its notes: every packet delivered
    // without a frame.
    std::vector<Note> notes;
    int32_t down[16][128];
    std::fill(&down[0][0], &down[0][0] + 16 * 128, -1);
    render->sequencer.walk([&](const Sequencer& s) { collectNotes(s, notes, down); });
    render->lengthFrames = render->sequencer.packetFrame();
    for (auto& channel : down)
        for (int32_t open : channel)
            if (open >= 0) notes[open].end = static_cast<uint32_t>(render->lengthFrames);
    render->sequencer.rewind();
    render->cursor.restart();
    songRender = std::move(render);
    songNotes = std::move(notes);
    lastError = "";
    return 1;
}

// Frames from the first event to the last, as measured at open (the render's tail is not in it).
EMSCRIPTEN_KEEPALIVE double vsp_render_length_frames() {
    return songRender ? static_cast<double>(songRender->lengthFrames) : 0.0;
}

// The notes of the song, as measured at open: vsp_notes_count() records of 12 bytes at
// vsp_notes(), in the order they start: start and end frame (32 bits each), channel, key and
// velocity (a byte each) and a byte of padding.
EMSCRIPTEN_KEEPALIVE const Note* vsp_notes() { return songNotes.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t vsp_notes_count() {
    return songRender ? static_cast<uint32_t>(songNotes.size()) : 0;
}

EMSCRIPTEN_KEEPALIVE int vsp_render_ended() { return !songRender || songRender->cursor.ended(); }

// The next `frames` interleaved stereo float frames of the song; fewer at its end. Returns the
// frames written.
EMSCRIPTEN_KEEPALIVE uint32_t vsp_render_floats(float* out, uint32_t frames) {
    return songRender ? songRender->cursor.render(out, frames) : 0;
}

// The same as 16-bit samples, scaled by 32767 and rounded to nearest even: the data of the WAV.
EMSCRIPTEN_KEEPALIVE uint32_t vsp_render_pcm16(int16_t* out, uint32_t frames) {
    if (!songRender) return 0;
    float floats[2 * kChunkFrames];
    uint32_t done = 0;
    while (done < frames && !songRender->cursor.ended()) {
        const uint32_t want = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        const uint32_t n = songRender->cursor.render(floats, want);
        floatsToPcm16(floats, out + 2 * static_cast<size_t>(done), 2 * n, 32767.0f, 32767.0f);
        done += n;
    }
    return done;
}

// The WAV file's 44-byte header for `dataBytes` bytes of samples at the render's rate.
EMSCRIPTEN_KEEPALIVE void vsp_wave_header(uint8_t* out, uint32_t dataBytes) {
    writeWaveHeader(out, songRender ? songRender->sequencer.sampleRate() : 44100, dataBytes);
}

// The transport: opens a copy of the image at `sampleRate`, stopped at its start. 1 on success;
// 0, with vsp_error saying why, otherwise, and the song before it stays.
EMSCRIPTEN_KEEPALIVE int vsp_player_open(const uint8_t* image, uint32_t size, uint32_t sampleRate) {
    auto play = std::unique_ptr<SongPlay>(new (std::nothrow) SongPlay);
    if (!play) {
        lastError = "out of memory";
        return 0;
    }
    play->bytes.assign(image, image + size);
    if (!play->player.open(play->bytes.data(), play->bytes.size(), sampleRate)) {
        lastError = "the sample rate is outside 8000 to 96000 Hz";
        if (supportedSampleRate(sampleRate)) {
            const auto parsed = std::make_unique<SongImage>();  // again, for the reason
            parseSong(play->bytes.data(), play->bytes.size(), *parsed, &lastError);
        }
        return 0;
    }
    songPlay = std::move(play);
    lastError = "";
    return 1;
}

// The song's length in whole seconds, as milliseconds.
EMSCRIPTEN_KEEPALIVE double vsp_player_length_ms() {
    return songPlay ? static_cast<double>(songPlay->player.lengthMs()) : 0.0;
}

// Plays from `positionMs` after the start, as the window's position bar and --from do.
EMSCRIPTEN_KEEPALIVE void vsp_player_play(int32_t positionMs) {
    if (songPlay) songPlay->player.playFrom(positionMs);
}

// Fades out over `fadeMs` (0: at once).
EMSCRIPTEN_KEEPALIVE void vsp_player_stop(int32_t fadeMs) {
    if (songPlay) songPlay->player.stop(fadeMs);
}

// 0 stopped, 1 ended (the tail still sounds), 2 playing.
EMSCRIPTEN_KEEPALIVE int vsp_player_state() {
    return songPlay ? static_cast<int>(songPlay->player.state()) : 0;
}

// `frames` interleaved stereo frames: the song while it plays, its tail once it has ended,
// silence when stopped.
EMSCRIPTEN_KEEPALIVE void vsp_player_render(float* out, uint32_t frames) {
    if (songPlay) songPlay->player.render(out, frames, false);
    else for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
}

// A channel's (0..15) or, for 16, the master's level of the last block, left and right, into
// out[0] and out[1].
EMSCRIPTEN_KEEPALIVE void vsp_player_levels(int channel, float* out) {
    out[0] = out[1] = 0.0f;
    if (!songPlay) return;
    if (channel == 16) songPlay->player.synth().getMasterLevels(&out[0], &out[1]);
    else if (channel >= 0 && channel < 16) songPlay->player.synth().getChannelLevels(channel, &out[0], &out[1]);
}

}  // extern "C"
