// The song player: sequencer, transport and WAV rendering around one synthesizer instance.
#pragma once

#include "player/song_image.h"
#include "synth/synth.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesperine {

enum class PlayerState : int32_t { Stopped = 0, Ended = 1, Playing = 2 };

// Receives the fraction of the song written so far (slightly above 1.0 near the end).
using ProgressCallback = void (*)(float fraction, void* context);

inline constexpr int kPacketSize = 4096;
// A WAV file's 32-bit RIFF size is the data size + 36: the most frames of 4 bytes it can hold.
inline constexpr uint64_t kMaxWaveFrames = (0xFFFFFFFFull - 36) / 4;

class SongPlayer {
public:
    SongPlayer();
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Control thread. The image must outlive the player's use of it.
    bool open(const uint8_t* song, size_t size, uint32_t sampleRate);
    void close();
    void playFrom(int32_t positionMs);
    void stop(int32_t fadeMs);
    bool isPlaying() const;
    // False, touching no file, when the song is longer than a WAV file holds (kMaxWaveFrames).
    bool renderToWave(const char* fileName, ProgressCallback progress = nullptr,
                      void* context = nullptr);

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

    // Sequencer, exposed for inspection tools: `rewind`, then `beginSteps` and `step` until
    // `state()` leaves Playing; `gapFrames` converts the distance to the next event.
    void rewind();
    void beginSteps();
    void step();
    uint32_t gapFrames();
    uint32_t now() const { return now_; }
    uint32_t nextTime() const { return nextTime_; }
    // The packet built by the last step (bytes up to and including 0xFD; a tick with more
    // messages than fit is split over several steps).
    const uint8_t* packet() const { return packet_; }
    int packetLength() const { return packetLength_; }

private:
    struct EventCursor {
        uint32_t index = 0;
        uint32_t time = 0;
        uint8_t running[2] = {};
    };

    void measureLength();
    void advanceCursor(EventCursor& cursor, const EventList& list);
    bool writeMessage(uint8_t status, const uint8_t* data, int dataCount);
    // Writes the due record of one list of a channel as a message (status kind + channel, the
    // controller number if not negative, then its running values after adding the stored
    // differences) and advances the list. False, with nothing changed, when the packet is full.
    bool writeRecord(int channel, int listIndex, uint8_t kind, int planes, int controller);

    SongImage image_;
    Synth* synth_;  // one fixed-size block, allocated once with the player

    std::atomic<bool> ready_{false};
    std::atomic<PlayerState> state_{PlayerState::Stopped};
    uint32_t sampleRate_ = 0;

    uint32_t now_ = 0;
    uint32_t nextTime_ = 0xFFFFFFFF;
    uint32_t timingIndex_ = 0;
    uint32_t nextTimingTime_ = 0;
    uint64_t scaledSamplesPerQuarter_ = 0;  // wide so slow tempos never wrap
    uint32_t samplesToNext_ = 0;
    uint32_t remainderAccumulator_ = 0;
    uint64_t lengthMs_ = 0;
    uint64_t lengthFrames_ = 0;
    // Read by render on the audio thread whatever the state, written by stop, playFrom and
    // renderToWave on the control thread: atomic, so that neither ever sees a torn value.
    std::atomic<float> fadeGain_{1.0f};
    std::atomic<float> fadeStep_{0.0f};
    EventCursor cursors_[16][kListCount];

    uint8_t packet_[kPacketSize] = {};
    int packetLength_ = 0;
    uint8_t packetStatus_ = 0;
};

}  // namespace vesperine
