// Renders a song image offline as the WAV render does (the same slices, so the same samples),
// with channels muted and the synthesizer's meters readable after every block.
#include "tools/render/offline_renderer.h"

namespace vesperine {

OfflineRenderer::OfflineRenderer(const SongImage& image, uint32_t sampleRate)
    : sound_(soundSetOf(image)), synth_(std::make_unique<Synth>()), sequencer_(image, sound_, *synth_) {
    sequencer_.setSampleRate(sampleRate);
    rewind();
}

void OfflineRenderer::rewind(uint16_t muted, bool meter) {
    sequencer_.rewind();
    synth_->setMutedChannels(muted);
    synth_->setMeterMode(meter ? 1 : 0);
    samplesToNext_ = 0;
    position_ = 0;
}

uint32_t OfflineRenderer::render(float* out, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames && samplesToNext_ != kSongEnded) {
        const uint32_t n = frames - done < samplesToNext_ ? frames - done : samplesToNext_;
        if (n != 0) {
            synth_->render(out + 2 * static_cast<size_t>(done), static_cast<int>(n), nullptr, 0);
            samplesToNext_ -= n;
            done += n;
        }
        if (samplesToNext_ == 0) samplesToNext_ = sequencer_.advance();
    }
    position_ += done;
    return done;
}

}  // namespace vesperine
