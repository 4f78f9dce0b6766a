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
#endif
#ifdef VESPERINE_SOURCE_WATCH
#include "tools/watch/watch_command.h"
#endif

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace vesperine;

namespace {

// Returns the exit status as well as printing, so a caller can write return fail(...) and hand the
// 1 straight up to main. Status 1 means that the work failed; usageError returns 2 for a command
// line that is wrong.
int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "songtool: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

// Declared ahead of its body because readFile, just below, needs it.
void printWarnings(const std::vector<std::string>& warnings);

// Reads a song image (or a player's song), or compiles a song source (*.yaml) in memory; on
// failure says why in one line and returns false. `names` are the source's or the player's.
bool readFile(const std::string& path, std::vector<uint8_t>& out,
              std::vector<std::string>* patchNames = nullptr, SongNames* names = nullptr) {
    // Only SourceError is turned into a line and a false return here. Its message is printed as it
    // stands, without adding the path. Other exceptions pass through, and std::bad_alloc is
    // answered in main.
    try {
#ifdef VESPERINE_SONG_SOURCES
        SongInput input = readSongInput(path);
        // Warnings go out as soon as the input is read, so they appear even when openSong later
        // rejects the image.
        printWarnings(input.warnings);
        out = std::move(input.image);
        if (patchNames) *patchNames = std::move(input.patchNames);
        // Filled by position, so the title must stay the first field of SongNames and the author
        // the second. The moves leave input hollow, which is fine because nothing reads it
        // afterwards.
        if (names) *names = {std::move(input.title), std::move(input.author)};
#else
        (void)patchNames;
        // An image read this way brings no patch names, so the caller's vector stays as it was;
        // the cast above only quiets the unused parameter.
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
    // readFile has already printed its reason, so only the status is set here. In this function
    // status is written on failure alone, and callers look at it only after a false return.
    if (!readFile(path, image, patchNames, names)) {
        status = 1;
        return false;
    }
    // This parse is made for its explanation: parseSong reports why an image is bad, while open
    // answers only true or false. The result is dropped on return, and the player does its own
    // reading of the same bytes. It sits on the heap, not in the stack frame.
    auto check = std::make_unique<SongImage>();
    const char* why = nullptr;
    if (!parseSong(image.data(), image.size(), *check, &why)) {
        status = fail(path, std::string("not a valid song image: ") + why);
        return false;
    }
    // The rate given here fixes the frame numbers that the player and its sequencer report later,
    // which is how --rate reaches the events listing.
    if (!player.open(image.data(), image.size(), rate)) {
        status = fail(path, "not a valid song image");
        return false;
    }
    return true;
}

// Expects a player that openSong has opened, and reads the parsed image through it. The names come
// separately because they belong to the source or player file. An empty name prints no line.
int info(SongPlayer& player, const SongNames& names) {
    const SongImage& s = player.image();
    if (!names.title.empty()) std::printf("title: %s\n", names.title.c_str());
    if (!names.author.empty()) std::printf("author: %s\n", names.author.c_str());
    std::printf("ticks per quarter: %u\n", s.ticksPerQuarter);
    std::printf("end time: %u\n", s.endTime);
    std::printf("timing records: %u\n", s.timing.count);
    uint32_t tick = 0;
    for (uint32_t i = 0; i < s.timing.count; ++i) {
        // Records hold distances, not positions, so the tick is a running sum: deltas of 0, 96 and
        // 96 print as ticks 0, 96 and 192. The addition comes before the print because a record
        // takes effect after its own delta.
        tick += s.timing.delta(i);
        const uint32_t tempo = s.tempo(i);
        // Tempo is in microseconds per quarter note, so 60000000 divided by it gives beats per
        // minute: 500000 prints as 120.000 bpm. A tempo of 0 prints 0.000 instead of dividing by
        // zero.
        std::printf("  tick %u: tempo %u us/quarter (%.3f bpm), signature %u/%u, %u\n", tick,
                    tempo, tempo ? 60000000.0 / tempo : 0.0, s.timing.byte(7, i),
                    s.timing.byte(8, i), s.timing.byte(9, i));
    }
    std::printf("channel  notes  programs  bends  controllers(1..7)\n");
    // Channels are numbered from 0 in this table, whereas CH on the command line counts from 1, so
    // row 9 here is channel 10 for --solo.
    for (int c = 0; c < 16; ++c) {
        const ChannelSection& ch = s.channels[c];
        // A channel without notes gets a fixed row of zeros and a dash, and its lists are not
        // consulted.
        if (ch.noteCount == 0) {
            std::printf("%7d  %5u  %8u  %5u  -\n", c, 0u, 0u, 0u);
            continue;
        }
        std::printf("%7d  %5u  %8u  %5u ", c, ch.noteCount, ch.lists[kListProgram].count,
                    ch.lists[kListPitchBend].count);
        // Relies on the seven controller lists having consecutive indexes from kListController1
        // on, in the order of the column heading.
        for (int k = 0; k < 7; ++k) std::printf(" %u", ch.lists[kListController1 + k].count);
        std::printf("\n");
    }
    std::printf("patches: %u\n", s.patchMap.count);
    // With the default speech there is no table to list, so the count and the texts are read only
    // in the other branch.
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
    // The sequencer drives the loop and calls back for every packet; the lambda keeps nothing
    // between calls. Each line holds the frame, the tick and then the bytes in two-digit hex.
    player.sequencer().walk([](const Sequencer& s) {
        std::printf("%llu %u", static_cast<unsigned long long>(s.packetFrame()), s.now());
        for (uint8_t byte : s.packet()) std::printf(" %02X", byte);
        std::printf("\n");
    });
    // Output is buffered, so a full disk or a closed pipe may show only at the flush. Checking it
    // lets a script see status 1 in place of a silently cut listing.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Progress callback for renderToWave. It starts with a carriage return and writes no newline, so
// each call draws over the last one and render ends the line afterwards. The unused pointer is the
// callback's user data, which render passes as null.
void drawProgress(float fraction, void*) {
    const int width = 40;
    // Adding 0.5 rounds to the nearest cell: a fraction of 0.5 gives 20.5, cut to 20 of 40 cells,
    // and prints 50%.
    int filled = static_cast<int>(fraction * width + 0.5f);
    // Both clamps matter to the format below. The precision picks how many of the 40 marks are
    // printed and the width pads the rest, so the two must add up to 40, and printf takes a
    // negative precision as none at all, which would print the whole bar.
    if (filled > width) filled = width;
    if (filled < 0) filled = 0;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(fraction * 100.0f + 0.5f));
}

int render(SongPlayer& player, const std::string& out, int threads) {
    // Checked before anything is rendered, so a song that is too long fails at once and leaves no
    // partial file. The limit counts frames, so the length it allows in time depends on the sample
    // rate.
    if (player.lengthFrames() > kMaxWaveFrames) {
        // Whole seconds are split for the message: 24845 s gives 24845 / 3600 = 6 h, 24845 / 60 %
        // 60 = 54 min and 24845 % 60 = 5 s.
        const unsigned long long seconds = player.lengthMs() / 1000;
        return fail(out, "the song lasts " + std::to_string(seconds / 3600) + " h " +
                             std::to_string(seconds / 60 % 60) + " min " + std::to_string(seconds % 60) +
                             " s (" + std::to_string(player.lengthFrames()) +
                             " frames); a WAV file holds at most " + std::to_string(kMaxWaveFrames) +
                             " frames, about 6 h 45 min");
    }
    // Zero means that --threads was not given and leaves the player's own default; the option's
    // validator admits nothing below 1.
    if (threads > 0) player.setRenderThreads(threads);
    const bool tty = stderrIsTerminal();
    // The bar is drawn only on a terminal. With stderr sent to a file or pipe the callback is
    // null, so logs don't fill with carriage returns.
    const bool ok = player.renderToWave(out.c_str(), tty ? drawProgress : nullptr, nullptr);
    if (tty) std::fprintf(stderr, "\n");
    if (!ok) return fail(out, std::string("cannot write the WAV file: ") + std::strerror(errno));
    return 0;
}

int builtin(const std::string& out) {
    // Copied into a vector because writeFileBytes takes one; the built-in array itself is left
    // alone.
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
    // Declared outside the try so that the result survives it. Only the compile can raise
    // SourceError here; a failed write is reported through the false return and errno instead.
    songsource::CompiledImage compiled;
    try {
        // The same call serves compile and import-midi. compile passes an empty `patches`, and
        // import-midi passes it empty when --patches is absent, which selects the default bank.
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
        // Reads the bytes as an image directly and does not go through readFile, so export-midi
        // takes no YAML source even in a build that can compile one.
        const std::vector<uint8_t> image = songwrite::readFileBytes(songPath, songwrite::FileKind::SongImage);
        std::vector<std::string> warnings;
        const std::vector<uint8_t> midi =
            songsource::exportMidi(songwrite::decodeSong(image.data(), image.size(), songPath), warnings);
        // The exporter is given the decoded song and not its path, so its warnings are prefixed
        // with the file name here before they are printed.
        for (std::string& w : warnings) w = songPath + ": " + w;
        printWarnings(warnings);
        if (!songwrite::writeFileBytes(out, midi)) return fail(out, std::strerror(errno));
        return 0;
    } catch (const songwrite::SourceError& e) {
        std::fprintf(stderr, "songtool: %s\n", e.what());
        return 1;
    }
}

// A command line that is not understood: one line on stderr and status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns 2 for the caller to pass on. Besides the parser's complaints, commands use it for
// mistakes that show only once the options are seen together, such as render without any output.
int usageError(const std::string& line) {
    std::fprintf(stderr, "songtool: %s\n", line.c_str());
    return 2;
}

// One command of songtool, described once: the forms the usage lists, what it does, its
// arguments and options (declared on its CLI11 app, whose help texts `--help` prints) and what
// it runs with them. `declare` binds the options to the storage that `run` reads.
struct Command {
    std::string name;
    std::vector<std::string> forms;  // what follows "songtool " in the usage, one form each
    std::string about;               // one or two sentences under the command's usage
    // Called once for each command before parsing, since the parser must know all the options
    // first. The options keep references into the command's storage, so that storage has to live
    // until `run` has finished.
    std::function<void(CLI::App&)> declare;
    // Called only for the chosen command, after a successful parse and the check for surplus
    // arguments. What it returns is the exit status of the program.
    std::function<int()> run;
};

// A whole number from `lowest` to `highest` for `option`; anything else ends the parse.
CLI::Validator numberFrom(const std::string& option, long lowest, long highest) {
    // The lambda captures by value because it runs during the parse, long after numberFrom has
    // returned. An empty string returned from it is CLI11's sign that the value is accepted.
    return CLI::Validator(
        [=](std::string& text) {
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // strtol stops at the first character that is not a digit, so 12x leaves end at the x
            // and is refused. A number too large for long comes back as LONG_MAX, which then fails
            // the upper limit.
            if (text.empty() || *end != '\0' || n < lowest || n > highest)
                throw UsageError(option + " takes a number from " + std::to_string(lowest) + " to " +
                                 std::to_string(highest));
            return std::string();
        },
        "");
}

// A value that may not be empty (--from= says nothing).
CLI::Validator nonEmpty(const std::string& option) {
    return CLI::Validator(
        [=](std::string& text) {
            if (text.empty()) throw UsageError(option + " needs a value");
            return std::string();
        },
        "");
}

// Opens FILE (an image or a source) for a command that reads the song.
struct OpenSong {
    // Declared before the player on purpose. Members are destroyed in reverse order, so the player
    // goes first and never outlives the bytes it was opened on.
    std::vector<uint8_t> image;
    std::unique_ptr<SongPlayer> player = std::make_unique<SongPlayer>();
    std::vector<std::string> patchNames;
    SongNames names;
    // Has a meaning only after open has returned false; commands then return it unchanged, as the
    // message is already printed.
    int status = 0;
    bool open(const std::string& file, uint32_t rate = 44100) {
        return openSong(file, image, *player, status, &patchNames, rate, &names);
    }
};

Command describeInfo() {
    struct Args {
        std::string file;
        bool sizes = false, json = false;
    };
    // Shared by the two lambdas below, as in the other commands: `declare` binds options to its
    // fields and `run` reads them. The shared pointer keeps the fields at one address however
    // often the Command is copied or moved.
    auto a = std::make_shared<Args>();
    return {"info",
            {"info FILE", "info --sizes [--json] FILE"},
            "Prints the song's timing records, its events per channel, its patches, speech texts and length;\n"
            "with --sizes, the image's bytes per section and its size packed by xz.",
            [a](CLI::App& c) {
                c.add_option("FILE", a->file, "a song image, or a song source (*.yaml)")->required();
                CLI::Option* sizes = c.add_flag("--sizes", a->sizes, "the image's bytes per section");
                // The dependency makes --json without --sizes an error of the parser, so `run`
                // need not test for that pair.
                c.add_flag("--json", a->json, "the sizes as one JSON object")->needs(sizes);
            },
            [a] {
                OpenSong song;
                // Opening comes before the choice of output, so --sizes too is refused for an
                // image that does not parse.
                if (!song.open(a->file)) return song.status;
                if (a->sizes) return printImageSizes(song.image.data(), song.image.size(), a->file, a->json);
                return info(*song.player, song.names);
            }};
}

Command describeEvents() {
    struct Args {
        std::string file;
        uint32_t sampleRate = 44100;
    };
    auto a = std::make_shared<Args>();
    return {"events",
            {"events FILE [--rate HZ]"},
            "Lists every packet the sequencer delivers: its frame (in a render at HZ), its tick and its bytes.",
            [a](CLI::App& c) {
                c.add_option("FILE", a->file, "a song image, or a song source")->required();
                c.add_option("--rate", a->sampleRate, "frames per second, 8000 to 96000 (default 44100)")
                    ->type_name("HZ")->check(numberFrom("--rate", kMinSampleRate, kMaxSampleRate));
            },
            [a] {
                OpenSong song;
                // The rate is handed to open because it decides the frame column: an event one
                // second into the song is at frame 44100 by default and at 48000 with --rate
                // 48000.
                return song.open(a->file, a->sampleRate) ? events(*song.player) : song.status;
            }};
}

Command describeRender() {
    struct Args {
        std::string file;
        int threads = 0;  // the player's default
        RenderRequest request;
    };
    auto a = std::make_shared<Args>();
    return {"render",
            {"render FILE OUT.wav [--threads N] [--rate HZ] [--from TIME] [--to TIME] [--solo CH,...] "
             "[--mute CH,...] [--stems DIR]"},
            "Renders the song, or a part of it, to a 16-bit stereo WAV file, and one file per channel with --stems.",
            [a](CLI::App& c) {
                RenderRequest& r = a->request;
                c.add_option("FILE", a->file, "a song image, or a song source")->required();
                // Not marked as required, because --stems can stand in for it. The parser can't
                // express that either-or, so `run` tests it.
                c.add_option("OUT.wav", r.out, "the WAV file; may be left out with --stems");
                c.add_option("--threads", a->threads, "threads that compute each block (default: up to four)")
                    ->type_name("N")->check(numberFrom("--threads", 1, kMaxWorkers));
                c.add_option("--rate", r.sampleRate, "frames per second, 8000 to 96000 (default 44100)")
                    ->type_name("HZ")->check(numberFrom("--rate", kMinSampleRate, kMaxSampleRate));
                c.add_option("--from", r.from, "where the part starts")->type_name("TIME")->check(nonEmpty("--from"));
                c.add_option("--to", r.to, "where it ends")->type_name("TIME")->check(nonEmpty("--to"));
                c.add_option("--solo", r.solo, "only these channels sound")->type_name("CH,...")->check(nonEmpty("--solo"));
                c.add_option("--mute", r.mute, "these channels are silent")->type_name("CH,...")->check(nonEmpty("--mute"));
                c.add_option("--stems", r.stemsDir, "one WAV file per channel into DIR, made when missing")
                    ->type_name("DIR")->check(nonEmpty("--stems"));
            },
            [a] {
                const RenderRequest& r = a->request;
                // Tested before the song is opened, so a forgotten output is reported at once,
                // before any reading or compiling.
                if (r.out.empty() && r.stemsDir.empty()) return usageError("render needs OUT.wav or --stems DIR");
                OpenSong song;
                if (!song.open(a->file, r.sampleRate)) return song.status;
                // Two paths lead to the file. A request with options goes to renderWithOptions,
                // which works from the parsed image and is given the patch names; a plain one uses
                // the player that is already open, with the progress bar.
                if (hasRenderOptions(r)) return renderWithOptions(song.player->image(), a->file, r, song.patchNames);
                return render(*song.player, r.out, a->threads);
            }};
}

Command describeSync() {
    struct Args {
        std::string file, out;
        bool levels = false;
    };
    auto a = std::make_shared<Args>();
    return {"sync",
            {"sync FILE OUT.csv [--levels]"},
            "Writes the song's events, or the levels of each block, as CSV rows for visuals that play along.",
            [a](CLI::App& c) {
                c.add_option("FILE", a->file, "a song image, or a song source")->required();
                c.add_option("OUT.csv", a->out, "the CSV file")->required();
                c.add_flag("--levels", a->levels, "each block's RMS level per channel and of the master");
            },
            [a] {
                OpenSong song;
                // The CSV writer needs just the parsed image. The player serves to read and check
                // it, and must stay alive during the call because the image is reached through it.
                return song.open(a->file) ? writeSyncFile(song.player->image(), a->out, a->levels) : song.status;
            }};
}

Command describePlay() {
    struct Args {
        std::string file;
#ifdef VESPERINE_SOURCE_WATCH
        bool watch = false;
        std::string device;
        WatchRequest request;
#endif
    };
    auto a = std::make_shared<Args>();
    return {"play",
            {"play FILE",
#ifdef VESPERINE_SOURCE_WATCH
             "play --watch SOURCE [--patches SOURCE] [--from TIME] [--loop] [--device null]"
#endif
            },
            "Plays the song in real time on the default sound device until it has ended (Ctrl-C fades out)."
#ifdef VESPERINE_SOURCE_WATCH
            "\nWith --watch, plays a song source or MIDI file and plays it anew, from the same bar and beat,\n"
            "whenever a file it was made from changes."
#endif
            ,
            [a](CLI::App& c) {
                c.add_option("FILE", a->file, "a song image, or a song source")->required();
#ifdef VESPERINE_SOURCE_WATCH
                WatchRequest& w = a->request;
                c.add_flag("--watch", a->watch, "play FILE anew whenever it changes");
                c.add_option("--patches", w.patches, "with a MIDI file: the song source of its sound")
                    ->type_name("SOURCE")->check(nonEmpty("--patches"));
                c.add_option("--from", w.from, "where to start, and to go back to with --loop")
                    ->type_name("TIME")->check(nonEmpty("--from"));
                c.add_flag("--loop", w.loop, "play from --from again at the end and after every change");
                c.add_option("--device", a->device, "a device without sound that keeps the clock's pace")
                    ->type_name("null")
                    ->check(CLI::Validator(
                        [](std::string& name) {
                            // Only one name is accepted, which is why `run` can take any non-empty
                            // device to mean the null one.
                            if (name != "null")
                                throw UsageError("unknown device '" + name + "' (there is the default one, and null)");
                            return std::string();
                        },
                        ""));
#endif
            },
            [a] {
#ifdef VESPERINE_SOURCE_WATCH
                WatchRequest& w = a->request;
                if (a->watch) {
                    // The request's other fields were filled by the parser directly; these two
                    // come from FILE and --device, which are bound to the command's own storage.
                    w.source = a->file;
                    w.nullDevice = !a->device.empty();
                    return watchCommand(w);
                }
                // Plain play has no use for these options, so it refuses them instead of ignoring
                // them. An option that was not given shows as an empty string or false, and the
                // validators keep an empty value from passing as absent.
                if (w.loop || !w.from.empty() || !w.patches.empty() || !a->device.empty())
                    return usageError("these options need --watch");
#endif
                // playCommand takes raw bytes, so the file is read without opening a player here.
                // The vector stays in scope until playback has returned.
                std::vector<uint8_t> image;
                if (!readFile(a->file, image)) return 1;
                return playCommand(image.data(), image.size(), a->file.c_str());
            }};
}

Command describeBuiltin() {
    // One string is all the storage needed, so it is shared directly without a struct around it.
    auto out = std::make_shared<std::string>();
    return {"builtin",
            {"builtin OUT.song"},
            "Writes the song built into the programs to a file.",
            [out](CLI::App& c) { c.add_option("OUT.song", *out, "the song image to write")->required(); },
            [out] { return builtin(*out); }};
}

#ifdef VESPERINE_SONG_SOURCES
Command describeCompile() {
    struct Args {
        std::string source, out;
    };
    auto a = std::make_shared<Args>();
    return {"compile",
            {"compile SOURCE OUT.song"},
            "Compiles a song source (YAML with a note notation) into a song image.",
            [a](CLI::App& c) {
                c.add_option("SOURCE", a->source, "the song source")->required();
                c.add_option("OUT.song", a->out, "the song image to write")->required();
            },
            [a] { return compileTo(a->source, songsource::SongFile::Source, "", a->out); }};
}

Command describeImportMidi() {
    struct Args {
        std::string midi, patches, out;
    };
    auto a = std::make_shared<Args>();
    return {"import-midi",
            {"import-midi FILE.mid [--patches SOURCE] OUT.song"},
            "Turns a Standard MIDI File into a song image with the sound of the default General MIDI bank,\n"
            "or of a song source.",
            [a](CLI::App& c) {
                c.add_option("FILE.mid", a->midi, "the Standard MIDI File")->required();
                c.add_option("OUT.song", a->out, "the song image to write")->required();
                c.add_option("--patches", a->patches, "the song source whose patches, globals and speech to take")
                    ->type_name("SOURCE")->check(nonEmpty("--patches"));
            },
            [a] { return compileTo(a->midi, songsource::SongFile::Midi, a->patches, a->out); }};
}
#else
// compile and import-midi where this build cannot read YAML: the command says so.
Command describeWithoutSources(const std::string& name) {
    // Has no forms, so the usage leaves the command out, though its name still appears among the
    // known commands. The callback fires as soon as the parser enters the command, before its
    // arguments are looked at, so the explanation appears whatever follows the name, and `run` is
    // not reached.
    return {name, {}, "", [name](CLI::App& c) {
                c.preparse_callback([name](size_t) {
                    throw UsageError(name + " reads YAML song sources, which this build cannot: use the Linux songtool");
                });
            },
            [] { return 2; }};
}
#endif

Command describeExportMidi() {
    struct Args {
        std::string song, out;
    };
    auto a = std::make_shared<Args>();
    return {"export-midi",
            {"export-midi FILE.song OUT.mid"},
            "Writes the events of a song image as a Standard MIDI File.",
            [a](CLI::App& c) {
                c.add_option("FILE.song", a->song, "the song image")->required();
                c.add_option("OUT.mid", a->out, "the MIDI file to write")->required();
            },
            [a] { return exportMidi(a->song, a->out); }};
}

// The song of `songtool player`: a source, an image or a player's song, or a MIDI file on the
// sound of `patches`; false after one line on stderr, with the status in `status`.
bool readPlayerSong(const std::string& song, const std::string& patches, std::vector<uint8_t>& image,
                    SongNames& names, int& status) {
    // Preset to 1 so that the paths which only return false already carry the right status; the
    // one for a usage mistake changes it to 2. After a true return the caller ignores it.
    status = 1;
#ifdef VESPERINE_SONG_SOURCES
    // A given --patches is what marks SONG as a MIDI file; the file's own name is not examined.
    // `names` is left untouched on this path, so title and author must then come from the options.
    if (!patches.empty()) {
        try {
            songsource::CompiledImage compiled = songsource::compileSongImage(song, songsource::SongFile::Midi, patches);
            printWarnings(compiled.warnings);
            image = std::move(compiled.image);
            return true;
        } catch (const songwrite::SourceError& e) {
            std::fprintf(stderr, "songtool: %s\n", e.what());
            return false;
        }
    }
#else
    if (!patches.empty()) {
        status = usageError("--patches reads YAML song sources, which this build cannot: use the Linux songtool");
        return false;
    }
#endif
    return readFile(song, image, nullptr, &names);
}

Command describePlayer() {
    struct Args {
        std::string song, out, title, author, stub, patches;
        // Owned by the CLI11 app and kept so that `run` can ask whether the option was given. They
        // are set in `declare` and valid only while the app lives, which holds because run() calls
        // the command before its parser goes out of scope.
        CLI::Option* titleOption = nullptr;
        CLI::Option* authorOption = nullptr;
    };
    auto a = std::make_shared<Args>();
    return {"player",
            {"player SONG OUT [--title T] [--author A] [--stub PROGRAM]"
#ifdef VESPERINE_SONG_SOURCES
             " [--patches SOURCE]"
#endif
            },
            "Writes OUT: the window program with the song and its title and author attached, which plays that\n"
            "song under those names. The names are the song source's; --title and --author override them.",
            [a](CLI::App& c) {
                c.add_option("SONG", a->song,
#ifdef VESPERINE_SONG_SOURCES
                             "a song source, a song image, a player, or a MIDI file with --patches"
#else
                             "a song image, or a player"
#endif
                             )->required();
                c.add_option("OUT", a->out, "the program to write")->required();
                a->titleOption = c.add_option("--title", a->title, "the title: 1 to 64 printable ASCII characters")
                                     ->type_name("T");
                a->authorOption = c.add_option("--author", a->author, "the author, as the title")->type_name("A");
                c.add_option("--stub", a->stub, "the window program to copy (default: the one beside songtool)")
                    ->type_name("PROGRAM");
                c.add_option("--patches", a->patches,
#ifdef VESPERINE_SONG_SOURCES
                             "with a MIDI file: the song source whose patches, globals and speech to take"
#else
                             "a song source for a MIDI file: the Linux songtool's"
#endif
                             )->type_name("SOURCE");
            },
            [a] {
                std::vector<uint8_t> image;
                SongNames names;
                int status = 0;
                if (!readPlayerSong(a->song, a->patches, image, names, status)) return status;
                // Asks whether the option was given, not whether its text is empty. An explicit
                // empty --title thus replaces the source's title and is then refused by the check
                // below.
                if (a->titleOption->count()) names.title = a->title;
                if (a->authorOption->count()) names.author = a->author;
                // Runs after the overrides, so a song without names is accepted once the options
                // supply them. The message says what is still lacking: a source with a title alone
                // gives "names no author".
                if (names.title.empty() || names.author.empty())
                    return usageError(a->song + " names no " +
                                      (names.title.empty() && names.author.empty() ? "title or author"
                                       : names.title.empty()                      ? "title"
                                                                                  : "author") +
                                      ": give --title and --author");
                return writePlayer(image, names, a->stub.empty() ? defaultPlayerStub() : a->stub, a->out);
            }};
}

// The order here is the order in the usage and in the list of known commands. Both builds register
// the same names, so compile and import-midi are recognised everywhere.
std::vector<Command> commands() {
    std::vector<Command> all;
    all.push_back(describeInfo());
    all.push_back(describeEvents());
    all.push_back(describeRender());
    all.push_back(describeSync());
    all.push_back(describePlay());
    all.push_back(describeBuiltin());
#ifdef VESPERINE_SONG_SOURCES
    all.push_back(describeCompile());
    all.push_back(describeImportMidi());
#else
    all.push_back(describeWithoutSources("compile"));
    all.push_back(describeWithoutSources("import-midi"));
#endif
    all.push_back(describeExportMidi());
    all.push_back(describePlayer());
    return all;
}

constexpr size_t kHelpWidth = 100;

// "songtool FORM", wrapped before an option where the line would grow past the help's width;
// the continuation lines start under the command's first argument.
std::string usageForm(const std::string& form, size_t indent) {
    // The column of the first argument: for render with an indent of 7 it is 7 + 9 + 6 + 1 = 23.
    const size_t hang = indent + std::string("songtool ").size() + form.find(' ') + 1;
    std::string out = std::string(indent, ' ') + "songtool ", line;
    size_t column = out.size();
    for (size_t at = 0; at < form.size();) {
        // Searching from at + 1 skips the " [" that the current piece itself starts with, so each
        // round moves forward. Text up to the first option stays in one piece.
        size_t next = form.find(" [", at + 1);
        if (next == std::string::npos) next = form.size();
        std::string word = form.substr(at, next - at);
        // For render the line starts at column 16 and reaches 87 after --to; the --solo piece is
        // 16 long, and 103 exceeds 100, so it wraps. The first piece never wraps, however long it
        // is.
        if (column + word.size() > kHelpWidth && at > 0) {
            // One space fewer than the hang, because each later piece brings its own leading space
            // and so lands exactly under the first argument.
            out += "\n" + std::string(hang - 1, ' ');
            column = hang - 1;
        }
        out += word;
        column += word.size();
        at = next;
    }
    return out + "\n";
}

const char kTerms[] =
    "TIME is BAR:BEAT (from 1:1) or seconds; CH is a channel, 1 to 16; HZ is 8000 to 96000\n"
    "(44100 unless given).\n";
// The empty literal at the end keeps this a valid string when the lines above it are compiled out,
// so usage can append it in either build.
const char kDataFolder[] =
#ifdef VESPERINE_SONG_SOURCES
    "The default General MIDI bank and example song sources are in\n"
    "  " VESPERINE_DATADIR "\n"
#endif
    "";

// Every command's forms: on standard output when asked for, on standard error when none is given.
std::string usage(const std::vector<Command>& all) {
    std::string text;
    for (const Command& c : all)
        for (const std::string& form : c.forms) text += usageForm(form, 7);
    text += usageForm("-h | --help | --version", 7);
    // Each form is indented by 7. Dropping the first 6 spaces makes room for the six characters of
    // "usage:", so the first line keeps its column and lines up with the rest.
    return "usage:" + text.substr(6) + kTerms + kDataFolder;
}

// One command's help: its forms, what it does, and its arguments and options as declared.
std::string help(const Command& command, const CLI::App& app) {
    std::string text;
    for (const std::string& form : command.forms) text += usageForm(form, 7);
    // Needs at least one form, since substr(6) throws on an empty text. The commands registered
    // without forms raise their UsageError on entry and so do not get here.
    text = "usage:" + text.substr(6) + command.about + "\n";
    std::vector<std::pair<std::string, std::string>> rows;
    size_t width = 0;
    for (const CLI::Option* o : app.get_options()) {
        std::string name = o->get_name(true, true);
        // Flags take no value and have a type size of 0, so they show just their names.
        // Positionals are already named after what they stand for, which leaves the type name to
        // options such as --rate HZ.
        if (o->get_type_size() > 0 && o->nonpositional()) name += " " + o->get_type_name();
        rows.emplace_back(name, o->get_description());
        width = std::max(width, name.size());
    }
    // A second pass, because the padding depends on the widest name. The descriptions start two
    // spaces after that one.
    for (const auto& [name, what] : rows) text += "  " + name + std::string(width + 2 - name.size(), ' ') + what + "\n";
    // The terms, for the commands whose forms use them.
    for (const std::string& form : command.forms)
        if (form.find("TIME") != std::string::npos || form.find("CH,") != std::string::npos) return text + kTerms;
    return text;
}

// "(usage: songtool FORM | songtool FORM)": the end of a line about a command's arguments.
std::string usageHint(const Command& command) {
    std::string forms;
    for (const std::string& f : command.forms) forms += (forms.empty() ? "songtool " : " | songtool ") + f;
    return " (usage: " + forms + ")";
}

// The line for what CLI11 did not take of `command`'s arguments.
std::string parseErrorLine(const CLI::ParseError& e, const Command& command) {
    const std::string what = e.what();
    const std::string name = e.get_name();
    // CLI11 puts the option before a colon in this message, so the text up to it is kept and a
    // bare --rate reads "--rate needs a value". Other kinds of error fall through with the
    // library's own text.
    if (name == "ArgumentMismatch") return what.substr(0, what.find(':')) + " needs a value";
    if (name == "RequiredError") return command.name + ": " + what + usageHint(command);
    return what;
}

// Declares all commands on one parser, parses once, then settles errors, --version, a missing
// command and surplus arguments in that order before running anything. The results are 0 for
// success, 1 for failed work and 2 for a wrong command line.
int run(int argc, char** argv) {
    const std::vector<Command> all = commands();
    if (argc < 2) {
        std::fputs(usage(all).c_str(), stderr);
        return 2;
    }
    CLI::App tool("songtool", "songtool");
    // Set before the subcommands are added, because CLI11 copies the help flag and the option
    // defaults from the parent when a subcommand is created. Moving this or the defaults below the
    // loop would leave the commands without them.
    tool.set_help_flag("-h,--help", "this help");  // and each command's, of that command
    bool version = false;
    tool.add_flag("--version", version);
    // Zero is allowed so that --version can stand alone; a missing command is handled after the
    // parse.
    tool.require_subcommand(0, 1);
    // An option given twice takes its last value: --rate 8000 --rate 48000 renders at 48000.
    tool.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::vector<CLI::App*> apps;
    for (const Command& c : all) {
        CLI::App* app = tool.add_subcommand(c.name);
        app->allow_extras();  // reported below, in songtool's words
        c.declare(*app);
        // Keeps apps in step with `all`, so one index finds both a command and its parser. The
        // pointers belong to `tool`.
        apps.push_back(app);
    }
    auto chosen = [&]() -> int {
        for (size_t i = 0; i < apps.size(); ++i)
            if (apps[i]->parsed()) return static_cast<int>(i);
        return -1;
    };
    try {
        tool.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        const int i = chosen();
        std::fputs(i < 0 ? usage(all).c_str() : help(all[i], *apps[i]).c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        const int i = chosen();
        // No command was recognised, so the first argument is named as the culprit. It exists
        // because argc was checked above, and an empty one has a terminator at [0], so it falls to
        // the unknown command message.
        if (i < 0 && argv[1][0] == '-') return usageError(std::string("unknown option '") + argv[1] + "'");
        if (i < 0) {
            std::string names;
            for (const Command& c : all) names += (names.empty() ? "" : ", ") + c.name;
            return usageError(std::string("unknown command '") + argv[1] + "': the commands are " + names +
                              " (usage: songtool --help)");
        }
        return usageError(parseErrorLine(e, all[i]));
    } catch (const UsageError& e) {
        return usageError(e.what());
    }
    // Looked at before any command, so --version ahead of a command name prints the version and
    // runs nothing.
    if (version) {
        std::printf("songtool (Vesperine) %s\n"
                    "Copyright (c) 2026 The Vesperine developers. Released under the MIT licence.\n",
                    VESPERINE_VERSION);
        return 0;
    }
    const int i = chosen();
    if (i < 0) {
        std::fputs(usage(all).c_str(), stderr);
        return 2;
    }
    // Both branches return, so only the first surplus argument is reported. A lone "-" counts as
    // an argument, not as an option. Missing required arguments win over these, because the parser
    // has already thrown for them.
    for (const std::string& extra : apps[i]->remaining()) {
        if (extra.size() > 1 && extra[0] == '-') return usageError("unknown option '" + extra + "'");
        return usageError(all[i].name + ": one argument too many: '" + extra + "'" + usageHint(all[i]));
    }
    return all[i].run();
}
}  // namespace

int main(int argc, char** argv) {
    // Catches memory exhaustion from any command, as reading, compiling and building output all
    // allocate. The message is a fixed string, so reporting it builds no std::string.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "songtool: out of memory\n");
        return 1;
    }
}
