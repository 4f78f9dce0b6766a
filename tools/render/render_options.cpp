// `songtool render` with options: a span of the song (--from, --to), channels soloed or muted,
// and one stem per channel (--stems DIR).
#include "tools/render/render_options.h"

#include "player/offline/wave_file.h"
#include "tools/render/folder_os.h"
#include "tools/render/offline_renderer.h"
#include "tools/render/song_clock.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vesperine {

namespace {

// Turns a render request into one mix file, one stem file per audible channel, or both. Times and
// channel lists are checked against the song before a folder or file is made, so a request that
// does not fit ends with status 2. One renderer serves all outputs: for each file it is rewound
// and run from the song's start with that file's own mute mask. The first output that fails ends
// the run, and files finished before it stay.
int fail(int status, const std::string& text) {
    std::fprintf(stderr, "songtool: %s\n", text.c_str());
    return status;
}

// CH[,CH...] as a channel mask; every channel must play notes in the song.
bool parseChannels(const std::string& text, const SongImage& image, uint16_t& mask, std::string& error) {
    mask = 0;
    size_t at = 0;
    // The bound includes the text's size so that a trailing comma yields an empty last word, which
    // is refused. For "2,5" the words are "2" and "5", the mask becomes 0x0012, and `at` ends at
    // 4, past the size of 3.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string word = text.substr(at, comma - at);
        char* end = nullptr;
        const long ch = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || ch < 1 || ch > 16) {
            error = "unknown channel '" + word + "': channels are 1 to 16";
            return false;
        }
        if (image.channels[ch - 1].noteCount == 0) {
            error = "channel " + word + " plays no notes in this song";
            return false;
        }
        mask |= static_cast<uint16_t>(1u << (ch - 1));
        at = comma + 1;
    }
    return true;
}

// Renders the song from its start with `muted` channels silent and writes frames [from, to).
// Slices of an eighth of a second, as the full render's.
int renderSpan(OfflineRenderer& renderer, uint16_t muted, uint64_t from, uint64_t to, const std::string& out) {
    const uint32_t rate = renderer.sequencer().sampleRate(), slice = rate / 8;
    WaveFileWriter file;  // removes the file unless it is finished
    if (!file.create(out.c_str(), rate))
        return fail(1, out + ": cannot write the WAV file: " + std::strerror(errno));
    // The renderer is shared between files, so position and mutes must be reset before each one.
    renderer.rewind(muted);
    auto buffer = std::make_unique<float[]>(2 * slice);
    while (renderer.position() < to) {
        const uint64_t at = renderer.position();
        // Cutting the last slice at `to` means only the front of a span ever needs trimming.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(slice, to - at));
        const uint32_t got = renderer.render(buffer.get(), want);
        // The song can end before `to`; without this the position would stop advancing and the
        // loop would not end.
        if (got == 0) break;
        if (at + got > from) {
            // Frames before `from` are rendered but dropped, so notes begun earlier sound as they
            // do in the full render. With `from` 10000 and slices of 5512, the second block starts
            // at 5512, skips 4488 frames and writes 1024.
            const uint32_t skip = at < from ? static_cast<uint32_t>(from - at) : 0;
            if (!file.write(buffer.get() + 2 * static_cast<size_t>(skip), got - skip))
                return fail(1, out + ": cannot write the WAV file: " + std::strerror(errno));
        }
    }
    if (!file.finish()) return fail(1, out + ": cannot write the WAV file: " + std::strerror(errno));
    return 0;
}

// channel-02-bass.wav, or channel-02-patch-1.wav for a program without a name.
std::string stemName(int channel, const ChannelSection& section, const std::vector<std::string>& patchNames) {
    const EventList& programs = section.lists[kListProgram];
    // A channel that sets no program is named after program 0.
    const uint8_t program = programs.count ? programs.byte(3, 0) : 0;
    std::string patch;
    if (program < patchNames.size())
        for (const char c : patchNames[program])
            patch += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    if (patch.empty()) patch = "patch-" + std::to_string(program);
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "channel-%02d-", channel + 1);
    return prefix + patch + ".wav";
}

// Makes DIR and the folders above it that are missing; false, with errno, when DIR is no
// folder then. A folder above that cannot be made shows in the error of DIR itself.
bool makeFolders(const std::string& path) {
    // Starting at 1 passes over a leading separator, and the second test skips doubled ones. For
    // "a/b/c" this makes "a" and "a/b".
    for (size_t i = 1; i < path.size(); ++i)
        if (os::isPathSeparator(path[i]) && !os::isPathSeparator(path[i - 1])) (void)os::makeFolder(path.substr(0, i));
    return os::makeFolder(path);
}

}  // namespace

int renderWithOptions(const SongImage& image, const std::string& name, const RenderRequest& request,
                      const std::vector<std::string>& patchNames) {
    OfflineRenderer renderer(image, request.sampleRate);
    // This walk moves the renderer's sequencer, which is harmless only because renderSpan rewinds
    // before it renders.
    const SongClock clock(image, renderer.sequencer());
    const uint64_t length = clock.lengthFrames();

    std::string error;
    double from = 0.0, to = double(length);
    if (!request.from.empty() && !parseSongTime(request.from, clock, from, error)) return fail(2, error);
    if (!request.to.empty() && !parseSongTime(request.to, clock, to, error)) return fail(2, error);
    if (from >= double(length))
        return fail(2, name + ": --from " + request.from + " (" + clockText(from, request.sampleRate) +
                           ") is not before the song's end (" + clockText(double(length), request.sampleRate) + ")");
    if (to <= from)
        return fail(2, "--to " + request.to + " (" + clockText(to, request.sampleRate) + ") is not after " +
                           (request.from.empty() ? "the start" : "--from " + request.from) + " (" +
                           clockText(from, request.sampleRate) + ")");
    // An end past the song is accepted and shortened, whereas a start there was refused above.
    to = std::min(to, double(length));
    const uint64_t first = static_cast<uint64_t>(from), last = static_cast<uint64_t>(to);
    if (last - first > kMaxWaveFrames) return fail(2, "the span is longer than a WAV file holds");

    uint16_t solo = 0, mute = 0;
    if (!request.solo.empty() && !parseChannels(request.solo, image, solo, error)) return fail(2, "--solo: " + error);
    if (!request.mute.empty() && !parseChannels(request.mute, image, mute, error)) return fail(2, "--mute: " + error);
    // Without a solo list nothing is silenced by it, and mute wins over solo. Solo 2,5 with mute 2
    // gives 0xFFED | 0x0002 = 0xFFEF, leaving channel 5 alone.
    const uint16_t muted = static_cast<uint16_t>((solo ? ~solo : 0) | mute);

    if (!request.stemsDir.empty() && !makeFolders(request.stemsDir))
        return fail(1, request.stemsDir + ": cannot make the folder: " + std::strerror(errno));
    if (!request.out.empty()) {
        const int status = renderSpan(renderer, muted, first, last, request.out);
        if (status != 0) return status;
    }
    if (request.stemsDir.empty()) return 0;
    const std::string folder =
        os::isPathSeparator(request.stemsDir.back()) ? request.stemsDir : request.stemsDir + "/";
    for (int c = 0; c < 16; ++c) {
        if (image.channels[c].noteCount == 0 || (muted >> c & 1)) continue;
        // Each stem mutes all channels but its own, such as 0xFFEF for c = 4.
        const int status = renderSpan(renderer, static_cast<uint16_t>(~(1u << c)), first, last,
                                      folder + stemName(c, image.channels[c], patchNames));
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace vesperine
