// Hands sound sets from a control thread to the synthesizer on the audio thread, without a lock.
#include "synth/sound_exchange.h"

namespace vesperine {

SoundSetExchange::~SoundSetExchange() {
    delete pending_.load();
    delete retired_.load();
    delete current_;
}

void SoundSetExchange::post(std::unique_ptr<const SoundSet> set) {
    collect();
    delete pending_.exchange(set.release(), std::memory_order_acq_rel);
}

void SoundSetExchange::collect() { delete retired_.exchange(nullptr, std::memory_order_acq_rel); }

bool SoundSetExchange::handOver(Synth& synth) {
    // One set let go of at a time: a new one is handed over only once the last is collected.
    if (retired_.load(std::memory_order_acquire)) return false;
    const SoundSet* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (!next) return false;
    synth.useSoundSet(*next);
    // Only now does nothing in the synthesizer point into the set before.
    retired_.store(current_, std::memory_order_release);
    current_ = next;
    return true;
}

}  // namespace vesperine
