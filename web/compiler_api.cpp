// The web page's song compiler: song sources and MIDI files (onto the default General MIDI bank)
// compiled into song images, as `songtool compile` and `songtool import-midi` compile them. A
// module of its own beside the player's, which stays free of YAML and of the exceptions that the
// compiler's errors travel in; the page loads it only when it opens such a file. The caller
// copies the file into a buffer from vsc_alloc and reads the results before the next compile.
#include "tools/songsource/compile_song.h"
#include "tools/songwrite/source_error.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

songsource::CompiledImage compiled;
std::string warnings;  // one a line
std::string lastError;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* vsc_alloc(uint32_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void vsc_free(void* p) { std::free(p); }

// Compiles the `size` bytes at `bytes`: a song source, or a MIDI file where `midi` is 1. `name`
// (UTF-8, closed by a zero) names the file in the messages. 1 on success; 0, with vsc_error
// saying what is wrong and where (the file and, in a source, the line), otherwise.
EMSCRIPTEN_KEEPALIVE int vsc_compile(const uint8_t* bytes, uint32_t size, const char* name, int midi) {
    compiled = {};
    warnings.clear();
    lastError.clear();
    try {
        compiled = songsource::compileSongImage(std::vector<uint8_t>(bytes, bytes + size), name,
                                                midi ? songsource::SongFile::Midi : songsource::SongFile::Source);
        for (const std::string& w : compiled.warnings) warnings += w + "\n";
        return 1;
    } catch (const songwrite::SourceError& e) {
        lastError = e.what();
    } catch (const std::bad_alloc&) {
        lastError = std::string(name) + ": out of memory";
    } catch (const std::exception& e) {
        lastError = std::string(name) + ": " + e.what();
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* vsc_error() { return lastError.c_str(); }

// The image of the last compile that succeeded.
EMSCRIPTEN_KEEPALIVE const uint8_t* vsc_image() { return compiled.image.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t vsc_image_size() { return static_cast<uint32_t>(compiled.image.size()); }

// Its source's title and author (empty where it gives none, and for a MIDI file) and its
// warnings, one a line; UTF-8.
EMSCRIPTEN_KEEPALIVE const char* vsc_title() { return compiled.title.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vsc_author() { return compiled.author.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* vsc_warnings() { return warnings.c_str(); }

}  // extern "C"
