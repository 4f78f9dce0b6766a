// The sequencer: walks a song's event lists one tick at a time, hands each tick's messages to
// the synthesizer as one packet, and converts the ticks to the next step into sample frames.
#pragma once

#include "player/song_image.h"

#include <cstdint>
#include <span>

namespace vesperine {

struct Synth;
class SoundSet;

inline constexpr int kPacketSize = 4096;
// The gap `advance` returns after the song's last step: no further step is due.
inline constexpr uint32_t kSongEnded = 0xFFFFFFFF;

class Sequencer {
public:
    // The image, its sound (soundSetOf) and the synthesizer must outlive the sequencer.
    Sequencer(const SongImage& image, const SoundSet& sound, Synth& synth)
        : image_(image), sound_(sound), synth_(synth) {}
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // Frames per second for the tempo and the synthesizer; 0 steps without a synthesizer set-up.
    void setSampleRate(uint32_t sampleRate) { sampleRate_ = sampleRate; }
    uint32_t sampleRate() const { return sampleRate_; }

    // Every cursor back to the song's start, the default tempo, the synthesizer initialised
    // with the song's patches, global parameters and speech texts (when the rate is not 0).
    void rewind();

    // One step: delivers the packet of the next tick at which anything is due, and returns the
    // frames to render before the next step, or kSongEnded when no event remains at or before
    // the song's end time. Does nothing (and returns kSongEnded) once the song has ended.
    uint32_t advance();

    // Rewinds, then advances through the whole song (or `maxSteps` steps), calling
    // visit(*this) after each step: the inspection tools' walk over every packet.
    template <class Visit>
    void walk(Visit&& visit, uint64_t maxSteps = UINT64_MAX) {
        rewind();
        for (uint64_t n = 0; n < maxSteps && !ended_; ++n) {
            advance();
            visit(static_cast<const Sequencer&>(*this));
        }
    }

    bool ended() const { return ended_; }
    // Tick of the last step, and of the next pending event (0xFFFFFFFF when none remains).
    uint32_t now() const { return now_; }
    uint32_t nextTime() const { return nextTime_; }
    // Frame at which the last packet was delivered, counted from the first step: after the
    // song's last step, its length in frames from the first event to the last.
    uint64_t packetFrame() const { return packetFrame_; }
    // The packet of the last step, up to and including 0xFD. A tick with more messages than
    // fit into kPacketSize bytes continues in the next step, 0 frames later.
    std::span<const uint8_t> packet() const { return {packet_, static_cast<size_t>(packetLength_)}; }

private:
    struct EventCursor {
        uint32_t index = 0;
        uint32_t time = 0;
        uint8_t running[2] = {};
    };

    void step();
    uint32_t gapFrames();
    void advanceCursor(EventCursor& cursor, const EventList& list);
    bool writeMessage(uint8_t status, const uint8_t* data, int dataCount);
    // Writes the due record of one list of a channel as a message (status kind + channel, the
    // controller number if not negative, then its running values after adding the stored
    // differences) and advances the list. False, with nothing changed, when the packet is full.
    bool writeRecord(int channel, int listIndex, uint8_t kind, int planes, int controller);

    const SongImage& image_;
    const SoundSet& sound_;
    Synth& synth_;
    uint32_t sampleRate_ = 0;

    bool ended_ = false;
    uint32_t now_ = 0;
    uint32_t nextTime_ = 0xFFFFFFFF;
    uint32_t timingIndex_ = 0;
    uint32_t nextTimingTime_ = 0;
    uint64_t scaledSamplesPerQuarter_ = 0;  // wide so slow tempos never wrap
    uint32_t remainderAccumulator_ = 0;
    uint64_t packetFrame_ = 0;
    uint64_t nextFrame_ = 0;
    EventCursor cursors_[16][kListCount];

    uint8_t packet_[kPacketSize] = {};
    int packetLength_ = 0;
    uint8_t packetStatus_ = 0;
};

}  // namespace vesperine
