// The synthesizer as an instrument that a plug-in host plays: MIDI messages at their frames in
// the host's buffers, buffers of any size, the sound of a song.
#pragma once

#include "synth/sound_exchange.h"
#include "synth/sound_set.h"
#include "synth/synth.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vesperine {

// One synthesizer with its sound. The control side (activate while the host does not process;
// load, report and the getters at any time) may be called from several threads at once: the
// host's main thread and the thread that follows the source's file. It holds a lock of its own,
// which the audio side (run, render, message) never takes: that side never allocates, locks or
// waits, and its calls must not overlap.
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

    // Control side: compiles the sound of a song source's text (`fileName` names it in
    // messages) and hands it to the audio thread, which takes it over between two blocks;
    // sounding notes go on with it. An empty text is the built-in song's sound. After a
    // mistake the last good sound plays on, and `lastMessage` holds the compiler's message.
    bool load(const std::string& text, const std::string& fileName) { return load(text, fileName, ticket()); }
    // The same for a request numbered by `ticket` when it was made: a load or report whose
    // request is older than the last one to take effect changes nothing (a file read that a
    // restored state overtook). The compile runs outside the lock.
    bool load(const std::string& text, const std::string& fileName, uint64_t ticket);
    // A message without a compile (a file that does not read); the sound stays.
    void report(const std::string& message, uint64_t ticket);
    // The next request's number.
    uint64_t ticket() { return tickets_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // A request made after `ticket`'s has taken effect.
    bool overtaken(uint64_t ticket) const;
    // Control side: the text of the sound that plays (empty: the built-in one), and the
    // compiler's last message (its warnings after a good load).
    std::string sourceText() const;
    std::string lastMessage() const;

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
        // A newly loaded sound, if one waits. Before anything is rendered after activate, the
        // synthesizer starts afresh with it, as activate would have set it up.
        if (exchange_.handOver(*synth_) && !rendered_) synth_->reset();
        rendered_ = true;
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

    // Audio side, between runs: each channel's level and then the master's, the louder side of
    // each, as the synthesizer's meters follow the sound (full scale 1).
    static constexpr int kLevelCount = kChannelCount + 1;
    void levels(float out[kLevelCount]) const;

private:
    bool takes(uint64_t ticket);  // under control_: a request not overtaken; marks it taken

    mutable std::mutex control_;  // the control side's fields below, up to exchange_'s posts
    std::atomic<uint64_t> tickets_{0};
    uint64_t taken_ = 0;          // the newest request that took effect
    // The newest good sound and its text.
    SoundSet newest_;
    std::string sourceText_;
    std::string lastMessage_;
    // The sound that activate gave the synthesizer; replaced only there, while nothing plays.
    std::unique_ptr<const SoundSet> activated_;
    SoundSetExchange exchange_;     // the sounds loaded since, on their way to the audio thread
    std::unique_ptr<Synth> synth_;  // one block of storage, a few megabytes
    bool rendered_ = false;         // the audio side's: a block rendered since activate
};

}  // namespace vesperine
