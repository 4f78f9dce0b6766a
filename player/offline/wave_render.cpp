// The transport's render of a whole song into a WAV file, on the render's threads: the part of
// SongPlayer that needs threads and files, outside what an embedding links.
#include "player/song_player.h"

#include "player/offline/render_threads.h"
#include "player/offline/wave_file.h"

#include <memory>
#include <new>

namespace vesperine {

bool SongPlayer::renderToWave(const char* fileName, ProgressCallback progress, void* context) {
    if (!ready_ || sampleRate_ == 0 || !fileName || lengthFrames_ > kMaxWaveFrames) return false;
    state_ = PlayerState::Stopped;
    sequencer_.rewind();
    fadeGain_ = 1.0f;
    fadeStep_ = 0.0f;
    cursor_.restart();
    ready_ = false;
    state_ = PlayerState::Playing;

    WaveFileWriter file;  // removes the file unless it is finished
    const bool written = file.create(fileName, sampleRate_) && renderSong(file, progress, context) && file.finish();
    // Only now, with the render's threads gone, may the audio thread render again.
    sequencer_.rewind();
    if (!written) state_ = PlayerState::Stopped;
    ready_ = true;
    return written;
}

// Blocks of at most an eighth of a second, cut short where the next event is due; no fade.
bool SongPlayer::renderSong(WaveFileWriter& file, ProgressCallback progress, void* context) {
    // The pool lives for this render; without threads the render runs on this one alone.
    std::unique_ptr<RenderThreads> threads;
    const int count = renderThreads_ > 0 ? renderThreads_ : RenderThreads::defaultCount();
    if (count > 1) threads = std::make_unique<RenderThreads>(count);
    // The pool, and no meters (nobody watches those of a render to a file), for this render.
    struct RenderScope {
        Synth* synth;
        RenderScope(Synth* s, BlockRunner* runner) : synth(s) {
            synth->setRunner(runner);
            synth->setMeters(false);
        }
        ~RenderScope() {
            synth->setRunner(nullptr);
            synth->setMeters(true);
        }
    } renderScope(synth_, threads.get());

    const uint32_t maxBlock = sampleRate_ >> 3;
    std::unique_ptr<float[]> floats(new (std::nothrow) float[2 * static_cast<size_t>(maxBlock)]);
    if (!floats) return false;

    const double lengthBytes = static_cast<double>(lengthMs_) * 4.0 * sampleRate_;
    while (!cursor_.ended()) {
        const uint32_t n = cursor_.renderSlice(floats.get(), maxBlock, false, [this] { return step(); });
        if (n == 0) continue;
        if (!file.write(floats.get(), n)) return false;
        if (progress) {
            const float fraction = lengthMs_ == 0
                ? 1.0f
                : static_cast<float>(static_cast<double>(file.dataSize()) * 1000.0 / lengthBytes);
            progress(fraction, context);
        }
    }
    return true;
}

}  // namespace vesperine
