// Where a render stands in a song: the frames left before the sequencer's next step. Every
// render of a song runs this one loop, whatever shell drives it: the synthesizer's frames in
// slices cut where a step is due, and the step taken there.
#pragma once

#include "player/sequencer.h"
#include "synth/synth.h"

#include <cstddef>
#include <cstdint>

namespace vesperine {

class SongCursor {
public:
    // The synthesizer and the sequencer that drives it must outlive the cursor.
    SongCursor(Synth& synth, Sequencer& sequencer) : synth_(synth), sequencer_(sequencer) {}
    SongCursor(const SongCursor&) = delete;
    SongCursor& operator=(const SongCursor&) = delete;

    // The frames to render before the next step: 0 (the step at once) after a rewind.
    void restart(uint32_t samplesToNext = 0) { samplesToNext_ = samplesToNext; }
    uint32_t samplesToNext() const { return samplesToNext_; }
    // The last step returned kSongEnded: no further step is due, and nothing is rendered.
    bool ended() const { return samplesToNext_ == kSongEnded; }

    // One slice: at most `frames` interleaved stereo frames into `out` (added to what it holds
    // when `mix` is set), ending where the next step is due; then that step, if it is due now.
    // step() takes one step and returns the frames to the next (kSongEnded when none follows).
    // Returns the frames rendered.
    template <class Step>
    uint32_t renderSlice(float* out, uint32_t frames, bool mix, Step&& step) {
        if (ended()) return 0;
        const uint32_t n = frames < samplesToNext_ ? frames : samplesToNext_;
        if (n != 0) {
            synth_.render(out, static_cast<int>(n), nullptr, mix);
            samplesToNext_ -= n;
        }
        if (samplesToNext_ == 0) samplesToNext_ = step();
        return n;
    }

    // `frames` frames, slice by slice; fewer once the song has ended. Returns the frames rendered.
    template <class Step>
    uint32_t render(float* out, uint32_t frames, bool mix, Step&& step) {
        uint32_t done = 0;
        while (done < frames && !ended())
            done += renderSlice(out + 2 * static_cast<size_t>(done), frames - done, mix, step);
        return done;
    }

    // The same, stepping the sequencer as it is.
    uint32_t render(float* out, uint32_t frames, bool mix = false) {
        return render(out, frames, mix, [this] { return sequencer_.advance(); });
    }

private:
    Synth& synth_;
    Sequencer& sequencer_;
    uint32_t samplesToNext_ = 0;
};

}  // namespace vesperine
