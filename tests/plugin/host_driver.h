// What the test hosts of the plug-in share: a song's events as a host delivers them (one MIDI
// message each, at the frame `songtool events` gives its packet), host buffers of varying
// size, and the 16-bit output that `songtool render` writes for the same song.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vesperine::plugintest {

struct HostMidiEvent {
    uint64_t frame;
    uint8_t bytes[3];
    uint8_t size;
};

// The lines `FRAME TICK HH HH ... FD` of `songtool events`, each packet split into its
// messages with their status bytes written out. Empty when a line is not of that form.
std::vector<HostMidiEvent> readSongEvents(const char* fileName, bool& ok);

// Host buffer sizes, call after call: "N" for N frames every time, "random:SEED" for sizes
// from 1 to 8192 drawn anew for every call, "random0:SEED" for those with a call of 0 frames
// (which carries the events at the next buffer's first frame) before about one in eight.
class BufferSizes {
public:
    explicit BufferSizes(const char* pattern, bool& ok);
    uint32_t next();

private:
    uint32_t fixed_ = 0;
    uint32_t state_ = 1;
    bool empty_ = false;  // calls of 0 frames too
    bool emptyGiven_ = false;
};

inline constexpr uint32_t kMaxHostBuffer = 8192;

// One process call of a plug-in: `frames` frames (0..kMaxHostBuffer) into left and right, with
// the events that fall into it (their frames relative to the buffer's start). False on failure.
using ProcessCall = std::function<bool(float* left, float* right, uint32_t frames,
                                       const HostMidiEvent* events, uint32_t eventCount)>;

// The command line the hosts share: EVENTS OUT.raw FRAMES SIZES. Renders FRAMES frames through
// `process` in buffers of the given sizes and writes them as interleaved 16-bit little-endian
// stereo samples, converted as the WAV writer converts them. Returns the exit status.
// The command line of the hosts that take no options but the rate: PLUGIN EVENTS OUT.raw FRAMES
// SIZES [--rate HZ]. False (after printing `usage`) when it is not of that form; `rate` is
// 44100 unless given.
bool readHostArguments(int argc, char** argv, const char* usage, double& rate);

int driveHost(const char* eventsFile, const char* outFile, const char* frames, const char* sizes,
              const ProcessCall& process);

}  // namespace vesperine::plugintest
