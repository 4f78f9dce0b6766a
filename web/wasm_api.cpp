// The web page's entry into the engine: C functions that the page's worklet, its render worker
// and the tests call on a WebAssembly instance of the synthesizer and the song player. The
// caller copies a song image into a buffer from vsp_alloc; the memory can grow on any call that
// opens a song, so views of it are taken afresh after such a call.
#include "data/builtin_song.h"
#include "player/pcm.h"
#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_image.h"
#include "player/wave_header.h"
#include "synth/synth.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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
const char* lastError = "";

constexpr uint32_t kChunkFrames = 1024;  // frames converted to 16 bits at a time

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* vsp_alloc(uint32_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void vsp_free(void* p) { std::free(p); }

// Why the last open failed, as one line.
EMSCRIPTEN_KEEPALIVE const char* vsp_error() { return lastError; }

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
    // The song's length, for a render's progress: every packet delivered without a frame.
    render->sequencer.walk([](const Sequencer&) {});
    render->lengthFrames = render->sequencer.packetFrame();
    render->sequencer.rewind();
    render->cursor.restart();
    songRender = std::move(render);
    lastError = "";
    return 1;
}

// Frames from the first event to the last, as measured at open (the render's tail is not in it).
EMSCRIPTEN_KEEPALIVE double vsp_render_length_frames() {
    return songRender ? static_cast<double>(songRender->lengthFrames) : 0.0;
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

}  // extern "C"
