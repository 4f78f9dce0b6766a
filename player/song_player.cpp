// The song player's transport: opens a song, measures it, plays it from a position into the
// caller's buffers, fades it out, and renders it whole into a WAV file.
#include "player/song_player.h"


#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace vesperine {

SongPlayer::SongPlayer()
    : synth_(new Synth), sequencer_(image_, sound_, *synth_), cursor_(*synth_, sequencer_) {}

void SongPlayer::setRenderThreads(int count) {
    renderThreads_ = count < 0 ? 0 : count > kMaxWorkers ? kMaxWorkers : count;
}

SongPlayer::~SongPlayer() { delete synth_; }

uint32_t SongPlayer::step() {
    // Only a playing song steps; a stop from the control thread wins over the song's end.
    PlayerState playing = PlayerState::Playing;
    if (state_ != playing) return kSongEnded;
    const uint32_t samplesToNext = sequencer_.advance();
    if (sequencer_.ended()) state_.compare_exchange_strong(playing, PlayerState::Ended);
    return samplesToNext;
}

bool SongPlayer::open(const uint8_t* song, size_t size, uint32_t sampleRate) {
    if (ready_) {
        state_ = PlayerState::Stopped;
        ready_ = false;
    }
    if (sampleRate != 0 && !supportedSampleRate(sampleRate)) return false;
    sampleRate_ = sampleRate;
    sequencer_.setSampleRate(sampleRate);
    if (!parseSong(song, size, image_)) return false;
    sound_ = soundSetOf(image_);
    sequencer_.rewind();
    synth_->setMeterMode(1);
    measureLength();
    ready_ = true;
    return true;
}

// Delivers every packet of the song without rendering; the next rewind starts the synthesizer
// afresh. The length counts the gaps from the first event to the last.
void SongPlayer::measureLength() {
    lengthMs_ = 0;
    lengthFrames_ = 0;
    ready_ = false;
    state_ = PlayerState::Playing;
    while (state_ == PlayerState::Playing) step();
    lengthFrames_ = sequencer_.packetFrame();
    lengthMs_ = sampleRate_ ? lengthFrames_ / sampleRate_ * 1000u : 0;
    ready_ = true;
    cursor_.restart();
    state_ = PlayerState::Stopped;
}

void SongPlayer::close() {
    if (!ready_) return;
    state_ = PlayerState::Stopped;
    ready_ = false;
}

void SongPlayer::playFrom(int32_t positionMs) {
    if (!ready_ || sampleRate_ == 0) return;
    state_ = PlayerState::Stopped;
    sequencer_.rewind();
    ready_ = false;
    const uint32_t target =
        static_cast<uint32_t>(static_cast<int64_t>(positionMs) * sampleRate_ / 1000);
    state_ = PlayerState::Playing;
    // Fast-forward: the packets before the target reach the synthesizer without a frame
    // rendered between them; the frame counts wrap at 32 bits.
    uint32_t samplesToNext = 0;
    uint32_t skipped = 0;
    if (target != 0) {
        while (state_ == PlayerState::Playing) {
            skipped += samplesToNext;
            samplesToNext = step();
            if (static_cast<uint32_t>(skipped + samplesToNext) >= target) break;
        }
    }
    fadeGain_ = 1.0f;
    cursor_.restart(samplesToNext + skipped - target);
    fadeStep_ = 0.0f;
    ready_ = true;
}

void SongPlayer::stop(int32_t fadeMs) {
    if (!ready_) return;
    if (fadeMs == 0) {
        state_ = PlayerState::Stopped;
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(fadeMs) * sampleRate_ / 1000);
    fadeStep_ = fadeGain_.load() / static_cast<float>(frames);
}

bool SongPlayer::isPlaying() const { return ready_ && state_ == PlayerState::Playing; }

void SongPlayer::render(float* buffer, uint32_t frames, bool mix) {
    if (!buffer) return;
    const bool ready = ready_;
    const PlayerState state = state_;
    if (ready && state == PlayerState::Playing) {
        const uint32_t done = cursor_.render(buffer, frames, mix, [this] { return step(); });
        // After the song's last step, or a stop, the rest is the synthesizer's tail.
        if (done < frames)
            synth_->render(buffer + 2 * static_cast<size_t>(done), static_cast<int>(frames - done), nullptr, mix);
    } else if (ready && state == PlayerState::Ended) {
        synth_->render(buffer, static_cast<int>(frames), nullptr, mix);
    } else if (!mix) {
        std::memset(buffer, 0, sizeof(float) * 2 * frames);
    }
    const float fadeStep = fadeStep_.load(std::memory_order_relaxed);
    if (fadeStep != 0.0f) {
        float gain = fadeGain_.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i) {
            buffer[2 * i] *= gain;
            buffer[2 * i + 1] *= gain;
            gain -= fadeStep;
            if (gain < 0.0f) gain = 0.0f;
        }
        fadeGain_.store(gain, std::memory_order_relaxed);
        if (gain == 0.0f && ready_) state_ = PlayerState::Stopped;
    }
}

}  // namespace vesperine
