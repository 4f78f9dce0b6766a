// Hands sound sets from a control thread to the synthesizer on the audio thread, without a lock.
#pragma once

#include "synth/sound_set.h"
#include "synth/synth.h"

#include <atomic>
#include <memory>

namespace vesperine {

// The control thread posts sets and frees the ones the audio thread has let go of; the audio
// thread, between two blocks, gives the newest to its Synth. The audio thread neither allocates
// nor frees, and a set is freed only once the Synth no longer refers to it.
class SoundSetExchange {
public:
    SoundSetExchange() = default;
    // Frees every set; the audio thread must have stopped handing over.
    ~SoundSetExchange();
    SoundSetExchange(const SoundSetExchange&) = delete;
    SoundSetExchange& operator=(const SoundSetExchange&) = delete;

    // Control thread: the set the audio thread hands over next. A set posted before and not yet
    // handed over is freed; so is the one the audio thread has let go of, if any.
    void post(std::unique_ptr<const SoundSet> set);
    // Control thread: frees the set the audio thread has let go of, if any.
    void collect();

    // Audio thread, between two blocks: gives the newest posted set to `synth`
    // (Synth::useSoundSet) and lets go of the one before. False when none waits, or when the
    // one let go of last has not been collected yet.
    bool handOver(Synth& synth);

private:
    std::atomic<const SoundSet*> pending_{nullptr};  // posted, not yet handed over
    std::atomic<const SoundSet*> retired_{nullptr};  // let go of, not yet freed
    const SoundSet* current_ = nullptr;              // the audio thread's
    static_assert(std::atomic<const SoundSet*>::is_always_lock_free);
};

}  // namespace vesperine
