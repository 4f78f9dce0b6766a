// The ALSA `default` device as the stream's ring: the ring lives here and is fed to ALSA as it is written.
#include "audio/alsa_device.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>

namespace vesperine {

namespace {

// ALSA prints its errors (such as "Unknown PCM default" on a machine without sound) to stderr;
// a failing open is reported by its result alone.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// A quarter of the ring: the worker still refills every 21 ms, but the sound server's client
// behind the default device (PulseAudio's plugin) wakes once per period, and smaller periods
// cost more CPU in those wake-ups than the rendering itself.
constexpr snd_pcm_uframes_t kPeriodFrames = 4096;

}  // namespace

AlsaDevice::~AlsaDevice() { close(); }

bool AlsaDevice::open() {
    close();
    snd_lib_error_set_handler(quietAlsaErrors);
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm_ = nullptr;
        return false;
    }

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned int rate = kDeviceRate;
    snd_pcm_uframes_t buffer = kRingFrames;
    snd_pcm_uframes_t period = kPeriodFrames;
    bool ok = snd_pcm_hw_params_any(pcm_, hw) >= 0 &&
              snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
              snd_pcm_hw_params_set_channels(pcm_, hw, 2) >= 0 &&
              snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr) >= 0 &&
              rate == kDeviceRate &&
              snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) >= 0 &&
              snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr) >= 0 &&
              snd_pcm_hw_params(pcm_, hw) >= 0 &&
              snd_pcm_hw_params_get_buffer_size(hw, &buffer) >= 0 &&
              snd_pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0;
    if (!ok) {
        close();
        return false;
    }
    bufferFrames_ = uint32_t(buffer);
    periodFrames_ = uint32_t(period);

    // The stream prefills the whole ring before it plays; ALSA starts once that is queued.
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t start = buffer < kRingFrames ? buffer : kRingFrames;
    ok = snd_pcm_sw_params_current(pcm_, sw) >= 0 &&
         snd_pcm_sw_params_set_start_threshold(pcm_, sw, start) >= 0 &&
         snd_pcm_sw_params_set_avail_min(pcm_, sw, period) >= 0 &&
         snd_pcm_sw_params(pcm_, sw) >= 0 &&
         snd_pcm_nonblock(pcm_, 1) >= 0;  // the worker must never wait inside ALSA
    if (!ok) {
        close();
        return false;
    }
    fedFrames_ = 0;
    restores_ = 0;
    lockOffset_ = 0;
    lockBytes_ = 0;
    std::memset(ring_, 0, sizeof ring_);
    return true;
}

bool AlsaDevice::play() {
    if (!pcm_) return false;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) return true;
    return snd_pcm_start(pcm_) >= 0;
}

DeviceResult AlsaDevice::fromError(long error) {
    return error == -EPIPE || error == -ESTRPIPE ? DeviceResult::Lost : DeviceResult::Failed;
}

DeviceResult AlsaDevice::playCursor(uint32_t* cursor) {
    if (!pcm_) return DeviceResult::Failed;
    snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0) return fromError(avail);
    // Running with nothing queued is an underrun that the sound server did not report: the
    // cursor would stand still at the last fill and nothing more would ever be written.
    if (uint64_t(avail) >= bufferFrames_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING)
        return DeviceResult::Lost;
    uint64_t queued = bufferFrames_ - uint64_t(avail);
    if (queued > fedFrames_) queued = fedFrames_;
    *cursor = uint32_t((fedFrames_ - queued) % kRingFrames) * kFrameBytes;
    return DeviceResult::Ok;
}

DeviceResult AlsaDevice::lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) {
    *regions = DeviceRegions{};
    if (!pcm_ || !ringRegions(ring_, offset, bytes, regions)) return DeviceResult::Failed;
    lockOffset_ = offset;
    lockBytes_ = bytes;
    return DeviceResult::Ok;
}

DeviceResult AlsaDevice::unlock(const DeviceRegions&) {
    if (!pcm_) return DeviceResult::Failed;
    // Feed everything written so far that ALSA has not had: normally exactly the region just
    // unlocked, more when an earlier feed found ALSA's buffer full. Never beyond the region's end,
    // which is where the stream's writing stops.
    uint32_t end = (lockOffset_ + lockBytes_) % kRingBytes / kFrameBytes;
    uint32_t frames = (end - uint32_t(fedFrames_ % kRingFrames)) % kRingFrames;
    if (frames == 0 && lockBytes_ == kRingBytes) frames = kRingFrames;
    return feed(frames);
}

DeviceResult AlsaDevice::feed(uint32_t frames) {
    snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0) return fromError(avail);
    if (uint64_t(avail) < frames) frames = uint32_t(avail);
    while (frames > 0) {
        uint32_t at = uint32_t(fedFrames_ % kRingFrames);
        uint32_t part = frames < kRingFrames - at ? frames : kRingFrames - at;
        snd_pcm_sframes_t written = snd_pcm_writei(pcm_, ring_ + at * 2, part);
        if (written == -EAGAIN) break;
        if (written < 0) return fromError(written);
        fedFrames_ += uint64_t(written);
        frames -= uint32_t(written);
        if (uint32_t(written) < part) break;
    }
    return DeviceResult::Ok;
}

bool AlsaDevice::restore() {
    if (!pcm_) return false;
    ++restores_;
    snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SUSPENDED) {
        int error = state == SND_PCM_STATE_XRUN ? -EPIPE : -ESTRPIPE;
        if (snd_pcm_recover(pcm_, error, 1) < 0) return false;
    }
    // Everything queued has been heard; start over from the cursor with a ring of silence, so the
    // stream's next fills land behind a moving cursor again.
    std::memset(ring_, 0, sizeof ring_);
    snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0) return false;
    uint64_t queued = bufferFrames_ > uint64_t(avail) ? bufferFrames_ - uint64_t(avail) : 0;
    uint32_t room = queued < kRingFrames ? uint32_t(kRingFrames - queued) : 0;
    if (feed(room) != DeviceResult::Ok) return false;
    return play();
}

void AlsaDevice::close() {
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    bufferFrames_ = 0;
    periodFrames_ = 0;
}

}  // namespace vesperine
