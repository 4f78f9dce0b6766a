// songtool player: the window program (a stub) with a song and its names attached, so that it
// plays that song under those names.
#include "tools/player/make_player.h"

#include "player/attachment.h"
#include "player/offline/wave_file.h"
#include "player/song_image.h"
#include "player/song_player.h"
#include "tools/player/program_path.h"
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/source_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vesperine {

namespace {

// Joins a stub program and a song attachment in memory, then replaces the output file in one call.
// The request is judged first, names before image before stub, and each refusal goes through one
// helper that prints the line and hands back the exit status. The output path is touched only
// after these checks have passed, so a refused request leaves an existing file as it was.
int fail(int status, const std::string& text) {
    std::fprintf(stderr, "songtool: %s\n", text.c_str());
    return status;
}

}  // namespace

std::string defaultPlayerStub() {
    const std::string self = runningProgramPath();
    // With no separator the folder stays empty and the bare file name results. Otherwise the slash
    // is kept: /opt/bin/songtool gives /opt/bin/.
    const size_t slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
#ifdef _WIN32
    return folder + "vesperine.exe";
#else
    return folder + "vesperine";
#endif
}

int writePlayer(const std::vector<uint8_t>& image, const SongNames& names, const std::string& stub,
                const std::string& out) {
    for (const auto& [what, name] : {std::pair{"title", &names.title}, std::pair{"author", &names.author}}) {
        const std::string problem = songNameProblem(*name);
        if (!problem.empty()) return fail(2, std::string("the ") + what + " '" + *name + "' " + problem);
    }

    auto parsed = std::make_unique<SongImage>();
    const char* why = nullptr;
    if (!parseSong(image.data(), image.size(), *parsed, &why))
        return fail(2, std::string("not a valid song image: ") + why);
    auto player = std::make_unique<SongPlayer>();
    // Opened only to learn the song's length; nothing is rendered here.
    if (!player->open(image.data(), image.size(), 44100)) return fail(2, "not a valid song image");
    if (player->lengthFrames() > kMaxWaveFrames)
        return fail(2, "the song lasts " + std::to_string(player->lengthMs() / 1000) +
                           " s; a WAV file holds at most " + std::to_string(kMaxWaveFrames) +
                           " frames, about 6 h 45 min, so its player could not render it");

    std::vector<uint8_t> program;
    try {
        program = songwrite::readFileBytes(stub, songwrite::FileKind::Program);
    } catch (const songwrite::SourceError& e) {
        return fail(1, e.what());
    }
    BytesReader file(program);
    const uint64_t end = programEnd(file);
    static constexpr char kMark[] = VESPERINE_WINDOW_PROGRAM_MARK;  // with its final zero
    // The search stops at the program's own end, so a mark inside an attached song does not count.
    const auto own = program.begin() + static_cast<std::ptrdiff_t>(end);
    if (end == 0 || std::search(program.begin(), own, kMark, kMark + sizeof kMark) == own)
        return fail(2, stub + ": not a Vesperine window program");
    program.resize(static_cast<size_t>(end));  // without the song of a player made before

    // The attachment is built with the offset at which it will start, so the program must already
    // be cut to that length.
    const std::vector<uint8_t> tail = attachmentBytes(image, names, end);
    program.insert(program.end(), tail.begin(), tail.end());
    if (!songwrite::replaceFileBytes(out, program, true))
        return fail(1, out + ": cannot write the player: " + std::strerror(errno));
    return 0;
}

}  // namespace vesperine
