// The synthesizer as an instrument that a plug-in host plays: MIDI messages at their frames in
// the host's buffers, buffers of any size, the sound of a song.
#pragma once

#include "synth/sound_exchange.h"
#include "synth/sound_set.h"
#include "synth/synth.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesperine {

// One synthesizer with its sound. Two threads call it: the host's control thread (activate
// while the host does not process; load at any time) and the audio thread (run, render,
// message, which never allocate, lock or wait). Calls on one thread must not overlap.
class Instrument {
public:
    // The built-in song's sound at `sampleRate`.
    explicit Instrument(double sampleRate);
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Control thread, while the host does not process: sets the synthesizer up afresh with the
    // newest good sound, no note sounding, every channel at program 0. False for a rate it
    // cannot play (it plays at the nearest of kMinSampleRate..kMaxSampleRate instead).
    bool activate(double sampleRate);

    // Control thread: compiles the sound of a song source's text (`fileName` names it in
    // messages) and hands it to the audio thread, which takes it over between two blocks;
    // sounding notes go on with it. An empty text is the built-in song's sound. After a
    // mistake the last good sound plays on, and `lastMessage` holds the compiler's message.
    bool load(const std::string& text, const std::string& fileName);
    // Control thread: the text of the sound that plays (empty: the built-in one), and the
    // compiler's last message (its warnings after a good load).
    const std::string& sourceText() const { return sourceText_; }
    const std::string& lastMessage() const { return lastMessage_; }

    // `frames` frames into the two channels (overwritten).
    void render(float* left, float* right, uint32_t frames);
    // One message, its length taken from the status byte: hosts pad every message to a fixed
    // size. A message that is cut short, or whose data bytes have the top bit set, is dropped.
    void message(const uint8_t* data, uint32_t size);

    // One host buffer: the frames between the events rendered, each event's message applied at
    // its frame, as the song player applies a step's packet between the frames before and
    // after it. Events come in frame order; one that lies behind the frames already rendered
    // takes effect at once, one at or past the end after the buffer. Event has the fields
    // `frame`, `size`, `data` and `dataExt` (the bytes when `size` exceeds `data`).
    template <class Event>
    void run(float* left, float* right, uint32_t frames, const Event* events, uint32_t eventCount) {
        exchange_.handOver(*synth_);  // a newly loaded sound, if one waits
        uint32_t done = 0;
        for (uint32_t i = 0; i < eventCount; ++i) {
            const Event& event = events[i];
            const uint32_t at = event.frame < frames ? event.frame : frames;
            if (at > done) {
                render(left + done, right + done, at - done);
                done = at;
            }
            message(event.size > sizeof event.data ? event.dataExt : event.data, event.size);
        }
        if (done < frames) render(left + done, right + done, frames - done);
    }

    int sampleRate() const { return synth_->sampleRate; }

private:
    // The control thread's: the newest good sound and its text.
    SoundSet newest_;
    std::string sourceText_;
    std::string lastMessage_;
    // The sound that activate gave the synthesizer; replaced only there, while nothing plays.
    std::unique_ptr<const SoundSet> activated_;
    SoundSetExchange exchange_;     // the sounds loaded since, on their way to the audio thread
    std::unique_ptr<Synth> synth_;  // one block of storage, a few megabytes
};

}  // namespace vesperine
