// DirectSound's default output as the stream's ring: one looping 65536-byte secondary buffer.
#include "audio/directsound_device.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

namespace vesperine {

namespace {

// 16-bit stereo at 44100 Hz, for the primary buffer and the streaming one alike.
WAVEFORMATEX outputFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kDeviceRate;
    format.nAvgBytesPerSec = kDeviceRate * kFrameBytes;
    format.nBlockAlign = kFrameBytes;
    format.wBitsPerSample = 16;
    return format;
}

DeviceResult fromResult(HRESULT result) {
    if (result == DSERR_BUFFERLOST) return DeviceResult::Lost;
    return SUCCEEDED(result) ? DeviceResult::Ok : DeviceResult::Failed;
}

template <class T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

DirectSoundDevice::~DirectSoundDevice() { close(); }

bool DirectSoundDevice::open() {
    close();
    restores_ = 0;
    // Without a sound device, or under Wine without a sound server, this is where it fails
    // (DSERR_NODRIVER, or E_INVALIDARG from Wine).
    if (FAILED(DirectSoundCreate(nullptr, &device_, nullptr))) {
        device_ = nullptr;
        return false;
    }
    HWND window = window_ ? static_cast<HWND>(window_) : GetDesktopWindow();
    if (FAILED(device_->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        close();
        return false;
    }

    DSBUFFERDESC primary{};
    primary.dwSize = sizeof primary;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(device_->CreateSoundBuffer(&primary, &primary_, nullptr))) {
        primary_ = nullptr;
        close();
        return false;
    }

    WAVEFORMATEX format = outputFormat();
    DSBUFFERDESC streaming{};
    streaming.dwSize = sizeof streaming;
    // The precise play cursor, and sound whichever application has the focus.
    streaming.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    streaming.dwBufferBytes = kRingBytes;
    streaming.lpwfxFormat = &format;
    if (FAILED(device_->CreateSoundBuffer(&streaming, &streaming_, nullptr))) {
        streaming_ = nullptr;
        close();
        return false;
    }
    // The device's own format follows where it can; the streaming buffer is converted if not.
    (void)primary_->SetFormat(&format);
    return true;
}

bool DirectSoundDevice::play() {
    return streaming_ && SUCCEEDED(streaming_->Play(0, 0, DSBPLAY_LOOPING));
}

DeviceResult DirectSoundDevice::playCursor(uint32_t* cursor) {
    if (!streaming_) return DeviceResult::Failed;
    DWORD play = 0;
    const DeviceResult result = fromResult(streaming_->GetCurrentPosition(&play, nullptr));
    if (result == DeviceResult::Ok) *cursor = static_cast<uint32_t>(play) % kRingBytes;
    return result;
}

DeviceResult DirectSoundDevice::lock(uint32_t offset, uint32_t bytes, DeviceRegions* regions) {
    *regions = DeviceRegions{};
    if (!streaming_) return DeviceResult::Failed;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // The whole ring is asked for with its flag: a lock of kRingBytes from an offset is not
    // accepted by every implementation.
    const DWORD flags = bytes == kRingBytes && offset == 0 ? DSBLOCK_ENTIREBUFFER : 0;
    const DeviceResult result = fromResult(
        streaming_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, flags));
    if (result != DeviceResult::Ok) return result;
    regions->first = static_cast<int16_t*>(first);
    regions->firstBytes = first ? static_cast<uint32_t>(firstBytes) : 0;
    regions->second = static_cast<int16_t*>(second);
    regions->secondBytes = second ? static_cast<uint32_t>(secondBytes) : 0;
    return DeviceResult::Ok;
}

DeviceResult DirectSoundDevice::unlock(const DeviceRegions& regions) {
    if (!streaming_) return DeviceResult::Failed;
    return fromResult(streaming_->Unlock(regions.first, regions.firstBytes, regions.second,
                                         regions.secondBytes));
}

bool DirectSoundDevice::restore() {
    if (!streaming_ || FAILED(streaming_->Restore())) return false;
    ++restores_;
    // A restored buffer holds nothing useful and has stopped: silence, then play on.
    DeviceRegions whole;
    if (lock(0, kRingBytes, &whole) == DeviceResult::Ok) {
        if (whole.first) std::memset(whole.first, 0, whole.firstBytes);
        if (whole.second) std::memset(whole.second, 0, whole.secondBytes);
        unlock(whole);
    }
    return play();
}

void DirectSoundDevice::close() {
    if (streaming_) streaming_->Stop();
    release(streaming_);
    release(primary_);
    release(device_);
}

}  // namespace vesperine
