// The stream's song side: it owns the one player and opens it with the song before the device.
#include "audio/audio_stream.h"

#include "audio/default_device.h"
#include "player/song_player.h"

namespace vesperine {

namespace {

void renderPlayer(void* context, float* buffer, uint32_t frames) {
    static_cast<SongPlayer*>(context)->render(buffer, frames, false);
}

void deletePlayer(SongPlayer* player) { delete player; }

}  // namespace

bool AudioStream::open(const uint8_t* song, size_t size, uint32_t sampleRate, void* window) {
    if (!ownedDevice_) ownedDevice_ = makeDefaultDevice(window);
    if (ownedDevice_) return open(song, size, sampleRate, *ownedDevice_);
    // Built without a sound device: the player still opens, so files still render.
    openPlayer(song, size, sampleRate);
    return false;
}

bool AudioStream::open(const uint8_t* song, size_t size, uint32_t sampleRate, AudioDevice& device) {
    openPlayer(song, size, sampleRate);
    return open(device, &renderPlayer, player_.get());
}

void AudioStream::openPlayer(const uint8_t* song, size_t size, uint32_t sampleRate) {
    // No worker may render while the player reopens.
    quit_.store(true);
    if (worker_.joinable()) worker_.join();
    releaseOutput();

    if (!player_) player_ = {new SongPlayer, &deletePlayer};
    // A rejected song still opens the stream: the player renders silence while not ready.
    (void)player_->open(song, size, sampleRate != 0 ? sampleRate : 44100);
}

void AudioStream::playFrom(int32_t positionMs) {
    if (!player_) return;
    // The player rewinds the synthesizer: no render may be under way meanwhile.
    lock();
    player_->stop(0);
    unlock();
    player_->playFrom(positionMs);
}

void AudioStream::stop(int32_t fadeMs) {
    if (player_) player_->stop(fadeMs);
}

bool AudioStream::isPlaying() const { return player_ && player_->isPlaying(); }

bool AudioStream::renderToWave(const char* fileName, ProgressCallback progress, void* context) {
    if (!player_) return false;
    lock();
    player_->stop(0);
    unlock();
    return player_->renderToWave(fileName, progress, context);
}

}  // namespace vesperine
