// The WAV file a render writes: 16-bit stereo PCM at the render's rate behind a 44-byte RIFF
// header, written front to back; the header's two size fields are patched when it is finished.
#include "player/offline/wave_file.h"

#include "player/pcm.h"
#include "player/wave_header.h"
#include "synth/little_endian.h"

#include <new>

namespace vesperine {

namespace {

constexpr uint32_t kChunkFrames = 1024;  // frames converted per write
// A whole song is hundreds of megabytes: the stream writes it in pieces of this size rather
// than the C library's few kilobytes, so that the system calls cost next to nothing.
constexpr size_t kStreamBufferBytes = size_t{1} << 18;

}  // namespace

WaveFileWriter::~WaveFileWriter() { discard(); }

void WaveFileWriter::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(name_.c_str());
}

bool WaveFileWriter::create(const char* fileName, uint32_t sampleRate) {
    discard();
    dataSize_ = 0;
    name_ = fileName;
    file_ = std::fopen(fileName, "wb");
    if (!file_) return false;
    if (!buffer_) buffer_.reset(new (std::nothrow) char[kStreamBufferBytes]);
    if (buffer_) std::setvbuf(file_, buffer_.get(), _IOFBF, kStreamBufferBytes);
    // The template's sizes describe 10000 frames until finish patches them.
    uint8_t header[kWaveHeaderSize];
    writeWaveHeader(header, sampleRate, 40000);
    if (std::fwrite(header, 1, sizeof header, file_) == sizeof header) return true;
    discard();
    return false;
}

bool WaveFileWriter::write(const float* samples, uint32_t frames) {
    if (!file_) return false;
    int16_t pcm[2 * kChunkFrames];
    while (frames != 0) {
        const uint32_t n = frames < kChunkFrames ? frames : kChunkFrames;
        floatsToPcm16(samples, pcm, 2 * n, 32767.0f, 32767.0f);
        const size_t bytes = 4 * static_cast<size_t>(n);
        if (std::fwrite(pcm, 1, bytes, file_) != bytes) {
            discard();
            return false;
        }
        dataSize_ += static_cast<uint32_t>(bytes);
        samples += 2 * static_cast<size_t>(n);
        frames -= n;
    }
    return true;
}

bool WaveFileWriter::finish() {
    if (!file_) return false;
    uint8_t size[4];
    writeU32Le(size, dataSize_);
    bool ok = std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    writeU32Le(size, dataSize_ + 36);
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) std::remove(name_.c_str());
    return ok;
}

}  // namespace vesperine
