// A song source's sound, through the song compiler and the image it writes.
#include "plugin/source_sound.h"

#include "player/song_image.h"
#include "tools/songsource/song_source.h"

#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace vesperine {

std::optional<SoundSet> compileSourceSound(const std::string& text, const std::string& fileName,
                                           std::string& message) {
    message.clear();
    try {
        const songsource::CompiledSong compiled =
            songsource::compileSource(text, fileName, songsource::SourcePart::SoundOnly);
        const std::vector<uint8_t> image = songwrite::writeSong(compiled.song);
        auto parsed = std::make_unique<SongImage>();
        const char* why = nullptr;
        if (!parseSong(image.data(), image.size(), *parsed, &why)) {
            message = fileName + ": " + why;
            return std::nullopt;
        }
        for (const std::string& warning : compiled.warnings) message += warning + "\n";
        return soundSetOf(*parsed);
    } catch (const std::bad_alloc&) {
        message = fileName + ": out of memory";
    } catch (const std::exception& e) {  // the compiler's SourceError, and what its checks let through
        message = e.what();
    }
    return std::nullopt;
}

}  // namespace vesperine
