// Renders a song image offline through the WAV render's loop (player/song_cursor.h, so the same
// samples), with channels muted and the synthesizer's meters readable after every block.
#pragma once

#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_image.h"
#include "synth/synth.h"

#include <cstdint>
#include <memory>

namespace vesperine {

class OfflineRenderer {
public:
    // The image must outlive the renderer.
    explicit OfflineRenderer(const SongImage& image, uint32_t sampleRate = 44100);
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // Back to the song's start. Channels whose bit is set in `muted` (bit c for channel c) are
    // silent in the mix; `meter` switches the synthesizer's meters to mean squares per block.
    void rewind(uint16_t muted = 0, bool meter = false);
    // Renders up to `frames` interleaved stereo frames; fewer once the song's last event is
    // reached, where the full render ends. Returns the frames rendered.
    uint32_t render(float* out, uint32_t frames);
    bool ended() const { return cursor_.ended(); }
    uint64_t position() const { return position_; }
    const Synth& synth() const { return *synth_; }
    Sequencer& sequencer() { return sequencer_; }

private:
    SoundSet sound_;
    std::unique_ptr<Synth> synth_;
    Sequencer sequencer_;
    SongCursor cursor_;
    uint64_t position_ = 0;
};

}  // namespace vesperine
