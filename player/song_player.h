// The song player's transport: opens a song, measures it, plays it from a position into the
// caller's buffers, fades it out, and renders it whole into a WAV file.
#pragma once

#include "player/progress_callback.h"
#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_image.h"
#include "synth/synth.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesperine {

class WaveFileWriter;

enum class PlayerState : int32_t { Stopped = 0, Ended = 1, Playing = 2 };

class SongPlayer {
public:
    SongPlayer();
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Control thread. The image must outlive the player's use of it. False for an image that
    // does not parse or a rate the synthesizer does not run at (supportedSampleRate).
    bool open(const uint8_t* song, size_t size, uint32_t sampleRate);
    void close();
    void playFrom(int32_t positionMs);
    void stop(int32_t fadeMs);
    bool isPlaying() const;
    // Renders the whole song into a WAV file at the player's rate, from the start, while the
    // audio thread renders silence. False, touching no file, when the song is longer than a WAV
    // file holds (kMaxWaveFrames). Defined in player/offline (threads and files), which only
    // the shells that write files link.
    bool renderToWave(const char* fileName, ProgressCallback progress = nullptr,
                      void* context = nullptr);
    // Threads renderToWave computes each block with (1..8; the bytes are the same for every
    // count), or 0 for the processor's, at most four. Real-time rendering is single-threaded.
    void setRenderThreads(int count);
    // Where the synthesizer's random LFO shapes take their seeds (a clock unless set).
    void setSeedSource(const SeedSource& source) { synth_->setSeedSource(source); }

    // Audio thread: fills `frames` interleaved stereo frames, or adds to them when `mix` is set.
    void render(float* buffer, uint32_t frames, bool mix);

    // The song's length in whole seconds, as milliseconds, and in frames from its first event to
    // its last; measured at open.
    uint64_t lengthMs() const { return lengthMs_; }
    uint64_t lengthFrames() const { return lengthFrames_; }
    bool ready() const { return ready_.load(); }
    PlayerState state() const { return state_.load(); }
    const SongImage& image() const { return image_; }
    const Synth& synth() const { return *synth_; }
    // The player's sequencer, for inspection tools that walk the song's packets; walking it
    // moves the song position, which the next playFrom or renderToWave sets again.
    Sequencer& sequencer() { return sequencer_; }

private:
    void measureLength();
    // The song's frames into the file, with the render's threads and without meters.
    bool renderSong(WaveFileWriter& file, ProgressCallback progress, void* context);
    // One sequencer step while playing; returns the frames to render before the next.
    uint32_t step();

    SongImage image_;
    SoundSet sound_;  // the image's
    Synth* synth_;  // one fixed-size block, allocated once with the player
    Sequencer sequencer_;
    SongCursor cursor_;  // ended once the song has ended

    std::atomic<bool> ready_{false};
    std::atomic<PlayerState> state_{PlayerState::Stopped};
    uint32_t sampleRate_ = 0;
    int renderThreads_ = 0;

    uint64_t lengthMs_ = 0;
    uint64_t lengthFrames_ = 0;
    // Read by render on the audio thread whatever the state, written by stop, playFrom and
    // renderToWave on the control thread: atomic, so that neither ever sees a torn value.
    std::atomic<float> fadeGain_{1.0f};
    std::atomic<float> fadeStep_{0.0f};
};

}  // namespace vesperine
