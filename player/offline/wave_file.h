// The WAV file a render writes: 16-bit stereo PCM at the render's rate behind a 44-byte RIFF
// header, written front to back; the header's two size fields are patched when it is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vesperine {

// A WAV file's 32-bit RIFF size is the data size + 36: the most frames of 4 bytes it can hold.
inline constexpr uint64_t kMaxWaveFrames = (0xFFFFFFFFull - 36) / 4;

class WaveFileWriter {
public:
    WaveFileWriter() = default;
    // A file that was created but not finished is removed.
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates the file, or truncates an existing one, and writes the header template for the
    // frames per second.
    bool create(const char* fileName, uint32_t sampleRate = 44100);
    // Appends `frames` interleaved stereo float frames, each sample scaled by 32767, limited to
    // +-32767 and rounded to nearest even.
    bool write(const float* samples, uint32_t frames);
    // Writes the data size and the RIFF size into the header and closes the file; false, with
    // the file removed, when that or any earlier write failed.
    bool finish();
    // Bytes of samples written so far (4 per frame).
    uint32_t dataSize() const { return dataSize_; }

private:
    void discard();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer; outlives it
    std::string name_;
    uint32_t dataSize_ = 0;
};

}  // namespace vesperine
