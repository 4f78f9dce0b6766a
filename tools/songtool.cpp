// songtool: inspects, steps through and renders song images.
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "player/offline/wave_file.h"
#include "tools/image_sizes/image_sizes.h"
#include "tools/play_command.h"
#include "tools/player/make_player.h"
#include "tools/render/render_options.h"
#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/song_decoder.h"
#include "tools/songwrite/song_file.h"
#include "tools/sync/sync_export.h"
#include "tools/terminal.h"
#ifdef VESPERINE_SONG_SOURCES
#include "tools/songsource/compile_song.h"
#include "tools/source_input/song_input.h"
#include "tools/watch/watch_command.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

// The usage: on standard output when asked for (status 0), on standard error after a mistake.
int usage(std::FILE* out = stderr, int status = 2) {
    std::fprintf(out,
                 "usage: songtool info FILE\n"
                 "       songtool info --sizes [--json] FILE\n"
                 "       songtool events FILE\n"
                 "       songtool render FILE OUT.wav [--threads N] [--rate HZ] [--from TIME] [--to TIME]\n"
                 "                                    [--solo CH,...] [--mute CH,...] [--stems DIR]\n"
                 "       songtool sync FILE OUT.csv [--levels]\n"
                 "       songtool play FILE\n"
#ifdef VESPERINE_SONG_SOURCES
                 "       songtool play --watch SOURCE [--patches SOURCE] [--from TIME] [--loop]\n"
                 "                                    [--device null]\n"
#endif
                 "       songtool builtin OUT.song\n"
#ifdef VESPERINE_SONG_SOURCES
                 "       songtool compile SOURCE OUT.song\n"
                 "       songtool import-midi FILE.mid [--patches SOURCE] OUT.song\n"
#endif
                 "       songtool export-midi FILE.song OUT.mid\n"
                 "       songtool player SONG OUT [--title T] [--author A] [--stub PROGRAM]"
#ifdef VESPERINE_SONG_SOURCES
                 " [--patches SOURCE]"
#endif
                 "\n"
                 "       songtool -h | --help | --version\n"
                 "TIME is BAR:BEAT (from 1:1) or seconds; CH is a channel, 1 to 16; HZ is 8000 to 96000\n"
                 "(44100 unless given).\n"
#ifdef VESPERINE_SONG_SOURCES
                 "The default General MIDI bank and example song sources are in\n"
                 "  " VESPERINE_DATADIR "\n"
#endif
    );
    return status;
}

bool isHelp(const char* arg) { return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0; }

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "songtool: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

void printWarnings(const std::vector<std::string>& warnings);

// Reads a song image (or a player's song), or compiles a song source (*.yaml) in memory; on
// failure says why in one line and returns false. `names` are the source's or the player's.
bool readFile(const std::string& path, std::vector<uint8_t>& out,
              std::vector<std::string>* patchNames = nullptr, SongNames* names = nullptr) {
    try {
#ifdef VESPERINE_SONG_SOURCES
        SongInput input = readSongInput(path);
        printWarnings(input.warnings);
        out = std::move(input.image);
        if (patchNames) *patchNames = std::move(input.patchNames);
        if (names) *names = {std::move(input.title), std::move(input.author)};
#else
        (void)patchNames;
        out = songwrite::readSongImageFile(path, names);
#endif
        return true;
    } catch (const songwrite::SourceError& e) {
        std::fprintf(stderr, "songtool: %s\n", e.what());
        return false;
    }
}

// Loads and opens a song; the image must outlive the player.
bool openSong(const std::string& path, std::vector<uint8_t>& image, SongPlayer& player,
              int& status, std::vector<std::string>* patchNames = nullptr, uint32_t rate = 44100,
              SongNames* names = nullptr) {
    if (!readFile(path, image, patchNames, names)) {
        status = 1;
        return false;
    }
    auto check = std::make_unique<SongImage>();
    const char* why = nullptr;
    if (!parseSong(image.data(), image.size(), *check, &why)) {
        status = fail(path, std::string("not a valid song image: ") + why);
        return false;
    }
    if (!player.open(image.data(), image.size(), rate)) {
        status = fail(path, "not a valid song image");
        return false;
    }
    return true;
}

int info(SongPlayer& player, const SongNames& names) {
    const SongImage& s = player.image();
    if (!names.title.empty()) std::printf("title: %s\n", names.title.c_str());
    if (!names.author.empty()) std::printf("author: %s\n", names.author.c_str());
    std::printf("ticks per quarter: %u\n", s.ticksPerQuarter);
    std::printf("end time: %u\n", s.endTime);
    std::printf("timing records: %u\n", s.timing.count);
    uint32_t tick = 0;
    for (uint32_t i = 0; i < s.timing.count; ++i) {
        tick += s.timing.delta(i);
        const uint32_t tempo = s.tempo(i);
        std::printf("  tick %u: tempo %u us/quarter (%.3f bpm), signature %u/%u, %u\n", tick,
                    tempo, tempo ? 60000000.0 / tempo : 0.0, s.timing.byte(7, i),
                    s.timing.byte(8, i), s.timing.byte(9, i));
    }
    std::printf("channel  notes  programs  bends  controllers(1..7)\n");
    for (int c = 0; c < 16; ++c) {
        const ChannelSection& ch = s.channels[c];
        if (ch.noteCount == 0) {
            std::printf("%7d  %5u  %8u  %5u  -\n", c, 0u, 0u, 0u);
            continue;
        }
        std::printf("%7d  %5u  %8u  %5u ", c, ch.noteCount, ch.lists[kListProgram].count,
                    ch.lists[kListPitchBend].count);
        for (int k = 0; k < 7; ++k) std::printf(" %u", ch.lists[kListController1 + k].count);
        std::printf("\n");
    }
    std::printf("patches: %u\n", s.patchMap.count);
    if (s.speechDefault) {
        std::printf("speech texts: none (every text is a single space)\n");
    } else {
        std::printf("speech texts: %u\n", s.speechTextCount);
        for (uint32_t i = 0; i < s.speechTextCount; ++i)
            std::printf("  %u: \"%s\"\n", i, s.speechTexts[i]);
    }
    std::printf("length: %llu ms\n", static_cast<unsigned long long>(player.lengthMs()));
    return 0;
}

int events(SongPlayer& player) {
    player.sequencer().walk([](const Sequencer& s) {
        std::printf("%llu %u", static_cast<unsigned long long>(s.packetFrame()), s.now());
        for (uint8_t byte : s.packet()) std::printf(" %02X", byte);
        std::printf("\n");
    });
    return std::fflush(stdout) == 0 ? 0 : 1;
}

void drawProgress(float fraction, void*) {
    const int width = 40;
    int filled = static_cast<int>(fraction * width + 0.5f);
    if (filled > width) filled = width;
    if (filled < 0) filled = 0;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(fraction * 100.0f + 0.5f));
}

int render(SongPlayer& player, const std::string& out, int threads) {
    if (player.lengthFrames() > kMaxWaveFrames) {
        const unsigned long long seconds = player.lengthMs() / 1000;
        return fail(out, "the song lasts " + std::to_string(seconds / 3600) + " h " +
                             std::to_string(seconds / 60 % 60) + " min " + std::to_string(seconds % 60) +
                             " s (" + std::to_string(player.lengthFrames()) +
                             " frames); a WAV file holds at most " + std::to_string(kMaxWaveFrames) +
                             " frames, about 6 h 45 min");
    }
    if (threads > 0) player.setRenderThreads(threads);
    const bool tty = stderrIsTerminal();
    const bool ok = player.renderToWave(out.c_str(), tty ? drawProgress : nullptr, nullptr);
    if (tty) std::fprintf(stderr, "\n");
    if (!ok) return fail(out, std::string("cannot write the WAV file: ") + std::strerror(errno));
    return 0;
}

int builtin(const std::string& out) {
    const std::vector<uint8_t> image(kBuiltinSong, kBuiltinSong + kBuiltinSongSize);
    if (!songwrite::writeFileBytes(out, image)) return fail(out, std::strerror(errno));
    return 0;
}


void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::fprintf(stderr, "songtool: warning: %s\n", w.c_str());
}

#ifdef VESPERINE_SONG_SOURCES
// Compiles a song source, or imports a MIDI file onto the sound of `patches`, into the file `out`.
int compileTo(const std::string& path, songsource::SongFile kind, const std::string& patches,
              const std::string& out) {
    songsource::CompiledImage compiled;
    try {
        compiled = songsource::compileSongImage(path, kind, patches);
    } catch (const songwrite::SourceError& e) {
        std::fprintf(stderr, "songtool: %s\n", e.what());
        return 1;
    }
    printWarnings(compiled.warnings);
    if (!songwrite::writeFileBytes(out, compiled.image)) return fail(out, std::strerror(errno));
    return 0;
}
#endif

int exportMidi(const std::string& songPath, const std::string& out) {
    try {
        const std::vector<uint8_t> image = songwrite::readFileBytes(songPath, songwrite::FileKind::SongImage);
        std::vector<std::string> warnings;
        const std::vector<uint8_t> midi =
            songsource::exportMidi(songwrite::decodeSong(image.data(), image.size(), songPath), warnings);
        for (std::string& w : warnings) w = songPath + ": " + w;
        printWarnings(warnings);
        if (!songwrite::writeFileBytes(out, midi)) return fail(out, std::strerror(errno));
        return 0;
    } catch (const songwrite::SourceError& e) {
        std::fprintf(stderr, "songtool: %s\n", e.what());
        return 1;
    }
}

// songtool player SONG OUT [--title T] [--author A] [--stub PROGRAM] [--patches SOURCE]: the
// options stand anywhere; the names given override the song's own.
int player(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string title, author, stub, patches;
    bool titleGiven = false, authorGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--title" ? &title : a == "--author" ? &author : a == "--stub" ? &stub
                           : a == "--patches" ? &patches : nullptr;
        if (value) {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "songtool: %s needs a value\n", a.c_str());
                return 2;
            }
            *value = args[++i];
            titleGiven = titleGiven || value == &title;
            authorGiven = authorGiven || value == &author;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "songtool: unknown option '%s'\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return usage();
    std::vector<uint8_t> image;
    SongNames names;
#ifdef VESPERINE_SONG_SOURCES
    if (!patches.empty()) {
        try {
            songsource::CompiledImage compiled =
                songsource::compileSongImage(files[0], songsource::SongFile::Midi, patches);
            printWarnings(compiled.warnings);
            image = std::move(compiled.image);
        } catch (const songwrite::SourceError& e) {
            std::fprintf(stderr, "songtool: %s\n", e.what());
            return 1;
        }
    } else if (!readFile(files[0], image, nullptr, &names)) {
        return 1;
    }
#else
    if (!patches.empty()) {
        std::fprintf(stderr, "songtool: --patches reads YAML song sources, which this build cannot: "
                             "use the Linux songtool\n");
        return 2;
    }
    if (!readFile(files[0], image, nullptr, &names)) return 1;
#endif
    if (titleGiven) names.title = title;
    if (authorGiven) names.author = author;
    if (names.title.empty() || names.author.empty()) {
        std::fprintf(stderr, "songtool: %s names no %s: give --title and --author\n", files[0].c_str(),
                     names.title.empty() && names.author.empty() ? "title or author"
                     : names.title.empty()                      ? "title"
                                                                : "author");
        return 2;
    }
    return writePlayer(image, names, stub.empty() ? defaultPlayerStub() : stub, files[1]);
}

int run(int argc, char** argv) {
    // "songtool --help" and "songtool COMMAND --help" alike.
    for (int i = 1; i < argc && i <= 2; ++i)
        if (isHelp(argv[i])) return usage(stdout, 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("songtool (Vesperine) %s\n", VESPERINE_VERSION);
        return 0;
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "builtin" && argc == 3) return builtin(argv[2]);
#ifdef VESPERINE_SONG_SOURCES
    if (command == "play" && argc > 3) {
        WatchRequest request;
        std::string error;
        if (!parseWatchRequest({argv + 2, argv + argc}, request, error)) {
            std::fprintf(stderr, "songtool: %s\n", error.c_str());
            return 2;
        }
        return watchCommand(request);
    }
#endif
    if (command == "play" && argc == 3) {
        std::vector<uint8_t> image;
        if (!readFile(argv[2], image)) return 1;
        return playCommand(image.data(), image.size(), argv[2]);
    }
    if (command == "export-midi" && argc == 4) return exportMidi(argv[2], argv[3]);
    if (command == "player") return player({argv + 2, argv + argc});
#ifdef VESPERINE_SONG_SOURCES
    if (command == "compile" && argc == 4) return compileTo(argv[2], songsource::SongFile::Source, "", argv[3]);
    if (command == "import-midi" && argc == 4) return compileTo(argv[2], songsource::SongFile::Midi, "", argv[3]);
    if (command == "import-midi" && argc == 6 && std::string(argv[3]) == "--patches")
        return compileTo(argv[2], songsource::SongFile::Midi, argv[4], argv[5]);
#else
    if (command == "compile" || command == "import-midi") {
        std::fprintf(stderr, "songtool: %s reads YAML song sources, which this build cannot: "
                             "use the Linux songtool\n", command.c_str());
        return 2;
    }
#endif
    // info and sync take their flags before or after the file names.
    std::vector<std::string> names, flags;
    for (int i = 2; i < argc; ++i) (argv[i][0] == '-' && argv[i][1] ? flags : names).push_back(argv[i]);
    auto flagsAre = [&](std::initializer_list<const char*> allowed) {
        for (const std::string& f : flags)
            if (std::find(allowed.begin(), allowed.end(), f) == allowed.end()) return false;
        return true;
    };
    auto has = [&](const char* flag) { return std::find(flags.begin(), flags.end(), flag) != flags.end(); };
    const bool sizesAsked = command == "info" && has("--sizes");
    const bool json = has("--json");
    const bool levels = command == "sync" && has("--levels");
    std::vector<std::string> rest(argv + 3, argv + argc);
    // render's numeric options, taken out of the words before the rest are read.
    auto takeNumber = [&](const char* option, long lowest, long highest, long& value) {
        for (size_t i = 0; command == "render" && i < rest.size(); ++i) {
            if (rest[i] != option) continue;
            char* end = nullptr;
            const long n = i + 1 < rest.size() ? std::strtol(rest[i + 1].c_str(), &end, 10) : 0;
            if (i + 1 == rest.size() || *end != '\0' || n < lowest || n > highest) {
                std::fprintf(stderr, "songtool: %s takes a number from %ld to %ld\n", option, lowest, highest);
                return false;
            }
            value = n;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i), rest.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            return true;
        }
        return true;
    };
    long threads = 0;  // the player's default
    long rate = 44100;
    if (!takeNumber("--threads", 1, kMaxWorkers, threads) ||
        !takeNumber("--rate", kMinSampleRate, kMaxSampleRate, rate))
        return 2;
    RenderRequest request;
    std::string requestError;
    const bool known = command == "info" ? names.size() == 1 && flagsAre({"--sizes", "--json"}) && (!json || sizesAsked)
                     : command == "events" ? argc == 3
                     : command == "sync" ? names.size() == 2 && flagsAre({"--levels"})
                     : command == "render" ? true : false;
    if (!known) return usage();
    if (command == "render" && !parseRenderRequest(rest, request, requestError)) {
        std::fprintf(stderr, "songtool: %s\n", requestError.c_str());
        return 2;
    }
    request.sampleRate = static_cast<uint32_t>(rate);
    std::vector<uint8_t> image;
    auto player = std::make_unique<SongPlayer>();
    int status = 0;
    const std::string file = command == "render" ? argv[2] : names[0];
    std::vector<std::string> patchNames;
    SongNames songNames;
    if (!openSong(file, image, *player, status, &patchNames, request.sampleRate, &songNames)) return status;
    if (sizesAsked) return printImageSizes(image.data(), image.size(), file, json);
    if (command == "info") return info(*player, songNames);
    if (command == "events") return events(*player);
    if (command == "sync") return writeSyncFile(player->image(), names[1], levels);
    if (hasRenderOptions(request)) return renderWithOptions(player->image(), argv[2], request, patchNames);
    return render(*player, request.out, static_cast<int>(threads));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "songtool: out of memory\n");
        return 1;
    }
}
