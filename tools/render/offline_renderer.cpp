// Renders a song image offline through the WAV render's loop (player/song_cursor.h, so the same
// samples), with channels muted and the synthesizer's meters readable after every block.
#include "tools/render/offline_renderer.h"

namespace vesperine {

OfflineRenderer::OfflineRenderer(const SongImage& image, uint32_t sampleRate)
    : sound_(soundSetOf(image)), synth_(std::make_unique<Synth>()), sequencer_(image, sound_, *synth_),
      cursor_(*synth_, sequencer_) {
    sequencer_.setSampleRate(sampleRate);
    rewind();
}

void OfflineRenderer::rewind(uint16_t muted, bool meter) {
    sequencer_.rewind();
    synth_->setMutedChannels(muted);
    synth_->setMeterMode(meter ? 1 : 0);
    cursor_.restart();
    position_ = 0;
}

uint32_t OfflineRenderer::render(float* out, uint32_t frames) {
    const uint32_t done = cursor_.render(out, frames);
    position_ += done;
    return done;
}

}  // namespace vesperine
