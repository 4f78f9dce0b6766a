// `songtool play --watch`: plays a song source (or a MIDI file) and plays it anew, from where it
// was, whenever a file it was made from changes on disk.
#include "tools/watch/watch_command.h"

#include "audio/audio_stream.h"
#include "audio/simulated_device.h"
#include "player/song_player.h"
#include "tools/render/offline_renderer.h"
#include "tools/render/song_clock.h"
#include "tools/songsource/compile_song.h"
#include "tools/watch/file_watcher.h"

#include <yaml-cpp/yaml.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace vesperine {

namespace {

volatile sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

constexpr int kFadeMs = 150;     // Ctrl-C, as `play` does
constexpr int kSwitchFadeMs = 30;  // before a new song takes over
constexpr int kWaitMs = 100;     // the longest sleep between looks at the song's end and Ctrl-C
constexpr int kSettleMs = 60;    // an editor's save may take several writes
constexpr auto kRingTail = std::chrono::milliseconds(372 + 42);

bool isMidiFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[4] = {};
    const bool midi = std::fread(magic, 1, 4, f) == 4 && std::string(magic, 4) == "MThd";
    std::fclose(f);
    return midi;
}

// The files a compilation reads: the source, the MIDI file it names, the patches source.
std::vector<std::string> inputsOf(const WatchRequest& request) {
    std::vector<std::string> files{request.source};
    if (!request.patches.empty()) files.push_back(request.patches);
    if (!isMidiFile(request.source)) {
        try {
            const YAML::Node root = YAML::LoadFile(request.source);
            if (root.IsMap() && root["midi"] && root["midi"].IsScalar())
                files.push_back((std::filesystem::path(request.source).parent_path() /
                                 root["midi"].as<std::string>()).string());
        } catch (const std::exception&) {
            // A source that does not read is reported by the compiler.
        }
    }
    return files;
}

// The song image, or the compiler's message (which names the file and line).
std::vector<uint8_t> compileSong(const WatchRequest& request, std::string& error) {
    try {
        const songsource::SongFile kind =
            isMidiFile(request.source) ? songsource::SongFile::Midi : songsource::SongFile::Source;
        songsource::CompiledImage compiled = songsource::compileSongImage(request.source, kind, request.patches);
        for (const std::string& w : compiled.warnings) std::fprintf(stderr, "songtool: warning: %s\n", w.c_str());
        return std::move(compiled.image);
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
}

std::string describe(const SongClock& clock, double frame) {
    const BarBeat at = clock.barBeatOfTick(clock.tickOfFrame(frame));
    char text[64];
    std::snprintf(text, sizeof text, "bar %u beat %.2f (", at.bar, at.beat);
    return text + clockText(frame) + ")";
}

// One song as it plays: its bytes (which the player reads in place) and its clock.
struct Song {
    std::vector<uint8_t> image;
    std::unique_ptr<SongClock> clock;
    double startFrame = 0.0;  // where --from puts it
};

class Watch {
public:
    explicit Watch(const WatchRequest& request) : request_(request) {}

    int run() {
        std::string error;
        std::vector<uint8_t> image = compileSong(request_, error);
        if (image.empty()) return fail(error);
        std::unique_ptr<Song> song = prepare(std::move(image), error);
        if (!song) return fail(error);

        const bool sound = request_.nullDevice
            ? stream_.open(song->image.data(), song->image.size(), 0, nullDevice_)
            : stream_.open(song->image.data(), song->image.size(), 0);
        if (!stream_.player() || !stream_.player()->ready()) return fail(request_.source + ": not a valid song image");
        if (!sound) return fail(request_.source + ": no sound: ALSA's default device could not be opened");
        song_ = std::move(song);
        watcher_.watch(inputsOf(request_));
        std::fprintf(stderr, "songtool: playing %s from %s; watching for changes %s%s (Ctrl-C ends)\n",
                     request_.source.c_str(), describe(*song_->clock, song_->startFrame).c_str(),
                     watcher_.notified() ? "with inotify" : "by polling", request_.loop ? ", in a loop" : "");
        playAt(song_->startFrame);

        bool endedSaid = false;
        while (!gInterrupted) {
            if (watcher_.wait(kWaitMs)) {
                while (watcher_.wait(kSettleMs)) {}
                reload();
                endedSaid = false;
            }
            if (!gInterrupted && !stream_.isPlaying()) {
                if (request_.loop) {
                    playAt(song_->startFrame);
                } else if (!endedSaid) {
                    std::fprintf(stderr, "songtool: the song has ended; a change plays it again\n");
                    endedSaid = true;
                }
            }
        }
        stream_.stop(kFadeMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kFadeMs) + kRingTail);
        stream_.close();
        std::fprintf(stderr, "songtool: stopped\n");
        return 130;
    }

private:
    static int fail(const std::string& text) {
        std::fprintf(stderr, "songtool: %s\n", text.c_str());
        return 1;
    }

    // Parses the image for its clock and its start; null, with the reason, when it does not fit.
    std::unique_ptr<Song> prepare(std::vector<uint8_t> image, std::string& error) {
        auto song = std::make_unique<Song>();
        song->image = std::move(image);
        auto parsed = std::make_unique<SongImage>();
        const char* why = "";
        if (!parseSong(song->image.data(), song->image.size(), *parsed, &why)) {
            error = request_.source + ": the compiled song is not a valid image: " + why;
            return nullptr;
        }
        OfflineRenderer walker(*parsed);
        song->clock = std::make_unique<SongClock>(*parsed, walker.sequencer());
        if (!request_.from.empty() && !parseSongTime(request_.from, *song->clock, song->startFrame, error)) {
            error = "--from: " + error;
            return nullptr;
        }
        if (!request_.from.empty() && song->startFrame >= double(song->clock->lengthFrames())) {
            error = request_.source + ": --from " + request_.from + " is not before the song's end";
            return nullptr;
        }
        return song;
    }

    void playAt(double frame) {
        const int32_t ms = static_cast<int32_t>(std::min(frame * 1000.0 / 44100.0, 2e9));
        startFrame_ = std::floor(ms * 44.1);
        stream_.playFrom(ms);
        // What the next fill renders is heard one ring later.
        heardAt_ = int64_t(stream_.position()) + kRingBytes;
    }

    // The frame of the song now being heard.
    double heardFrame() {
        const int64_t bytes = int64_t(stream_.position()) - heardAt_;
        return startFrame_ + (bytes > 0 ? double(bytes / kFrameBytes) : 0.0);
    }

    void reload() {
        std::string error;
        std::vector<uint8_t> image = compileSong(request_, error);
        std::unique_ptr<Song> song = image.empty() ? nullptr : prepare(std::move(image), error);
        watcher_.watch(inputsOf(request_));  // a source may now name another MIDI file
        if (!song) {
            std::fprintf(stderr, "songtool: %s\nsongtool: keeping the last good song\n", error.c_str());
            return;
        }
        // The same bar and beat in the new song, whose tempo may differ; or --from again.
        double frame = song->startFrame;
        if (!request_.loop && stream_.isPlaying()) {
            const BarBeat at = song_->clock->barBeatOfTick(song_->clock->tickOfFrame(heardFrame()));
            frame = song->clock->frameOfTick(song->clock->tickOfBarBeat(at));
        }
        stream_.stop(kSwitchFadeMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSwitchFadeMs + 25));
        SongPlayer& player = *stream_.player();
        stream_.lock();
        player.stop(0);  // no render runs on the old song from here on
        stream_.unlock();
        if (!player.open(song->image.data(), song->image.size(), 44100)) {
            std::fprintf(stderr, "songtool: %s: not a valid song image\nsongtool: keeping the last good song\n",
                         request_.source.c_str());
            player.open(song_->image.data(), song_->image.size(), 44100);
            playAt(heardFrame());
            return;
        }
        song_ = std::move(song);
        std::fprintf(stderr, "songtool: %s changed: playing the new song from %s\n", request_.source.c_str(),
                     describe(*song_->clock, frame).c_str());
        playAt(frame);
    }

    const WatchRequest& request_;
    SimulatedDevice nullDevice_{SimulatedDevice::Pace::Clock};
    AudioStream stream_;
    FileWatcher watcher_;
    std::unique_ptr<Song> song_;
    double startFrame_ = 0.0;
    int64_t heardAt_ = 0;
};

}  // namespace

int watchCommand(const WatchRequest& request) {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &action, &previous);
    gInterrupted = 0;
    const int status = Watch(request).run();
    sigaction(SIGINT, &previous, nullptr);
    return status;
}

}  // namespace vesperine
