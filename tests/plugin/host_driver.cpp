// The test hosts' shared loop: events, buffer sizes and the 16-bit output.
#include "tests/plugin/host_driver.h"

#include "player/pcm.h"
#include "plugin/midi_message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace vesperine::plugintest {

// `ok` turns true only after the last line has parsed, so a file that cannot be opened leaves it
// false, while an empty file gives no events and true.
std::vector<HostMidiEvent> readSongEvents(const char* fileName, bool& ok) {
    ok = false;
    std::vector<HostMidiEvent> events;
    std::FILE* in = std::fopen(fileName, "r");
    if (!in) return {};
    char line[16384];
    bool lineOk = true;
    while (lineOk && std::fgets(line, sizeof line, in)) {
        std::istringstream fields(line);
        unsigned long long frame = 0, tick = 0;
        lineOk = static_cast<bool>(fields >> frame >> tick);
        uint8_t status = 0;
        HostMidiEvent event{frame, {0, 0, 0}, 0};
        int need = 0;
        std::string hex;
        bool ended = false;
        while (lineOk && !ended && fields >> hex) {
            const uint8_t byte = static_cast<uint8_t>(std::strtoul(hex.c_str(), nullptr, 16));
            // The end marker is tested first because 0xFD also has the high bit set and would
            // otherwise be taken for a status byte.
            if (byte == 0xFD) {
                ended = true;
            } else if (byte & 0x80) {
                status = byte;
                event.bytes[0] = byte;
                event.size = 1;
                need = midiMessageLength(byte);
                lineOk = need > 0;
            } else if (status == 0) {
                lineOk = false;
            } else {
                // For example, 90 3C 64 3E 64 FD gives two messages, 90 3C 64 and 90 3E 64. A data
                // byte after a message of one byte finds no room and makes the line bad.
                if (event.size == need) {  // running status: the next message
                    event.bytes[0] = status;
                    event.size = 1;
                }
                lineOk = event.size < need;
                if (lineOk) event.bytes[event.size++] = byte;
            }
            if (lineOk && !ended && event.size == need) events.push_back(event);
        }
        lineOk = lineOk && ended;
    }
    std::fclose(in);
    ok = lineOk;
    return events;
}

BufferSizes::BufferSizes(const char* pattern, bool& ok) {
    char* end = nullptr;
    empty_ = std::strncmp(pattern, "random0:", 8) == 0;
    if (std::strncmp(pattern, "random:", 7) == 0 || empty_) {
        // Setting the lowest bit keeps the state from being 0, where xorshift would stay for good.
        // Seeds 4 and 5 therefore give the same sizes.
        state_ = static_cast<uint32_t>(std::strtoul(pattern + (empty_ ? 8 : 7), &end, 10)) | 1;
        ok = *end == '\0';
    } else {
        fixed_ = static_cast<uint32_t>(std::strtoul(pattern, &end, 10));
        // A fixed size of 0 is refused, as next() takes 0 to mean random sizes.
        ok = *end == '\0' && fixed_ >= 1 && fixed_ <= kMaxHostBuffer;
    }
}

uint32_t BufferSizes::next() {
    if (fixed_ != 0) return fixed_;
    state_ ^= state_ << 13;  // xorshift32
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Never two empty calls in a row, so that the frames go on.
    emptyGiven_ = empty_ && !emptyGiven_ && (state_ >> 24) % 8 == 0;
    if (emptyGiven_) return 0;
    // Small buffers as often as large ones: a power of two, then a size below it.
    const uint32_t span = 1u << (state_ % 14);
    // The span runs from 1 to 8192, so a size never exceeds kMaxHostBuffer. A state of 1000 gives
    // 1000 % 14 = 6, a span of 64 and a size of 1 + 62 % 64 = 63.
    return 1 + (state_ >> 4) % span;
}

bool readHostArguments(int argc, char** argv, const char* usage, double& rate) {
    const bool rateGiven = argc == 8 && std::strcmp(argv[6], "--rate") == 0;
    if (argc != 6 && !rateGiven) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    }
    rate = rateGiven ? std::atof(argv[7]) : 44100.0;
    return true;
}

int driveHost(const char* eventsFile, const char* outFile, const char* framesText, const char* sizesText,
              const ProcessCall& process) {
    bool eventsOk = false, sizesOk = false;
    const std::vector<HostMidiEvent> events = readSongEvents(eventsFile, eventsOk);
    BufferSizes sizes(sizesText, sizesOk);
    char* end = nullptr;
    const unsigned long long total = std::strtoull(framesText, &end, 10);
    // The arguments are checked before the output is opened, so a bad one leaves an existing file
    // as it was.
    if (!eventsOk || !sizesOk || *end != '\0') {
        std::fprintf(stderr, "host: bad events file, frame count or buffer sizes\n");
        return 2;
    }
    std::FILE* out = std::fopen(outFile, "wb");
    if (!out) return 1;
    std::vector<float> left(kMaxHostBuffer), right(kMaxHostBuffer), frames(2 * kMaxHostBuffer);
    std::vector<int16_t> pcm(2 * kMaxHostBuffer);
    std::vector<uint8_t> bytes(4 * kMaxHostBuffer);  // little-endian whatever the machine's order
    std::vector<HostMidiEvent> slice;
    size_t nextEvent = 0;
    for (unsigned long long done = 0; done < total;) {
        uint32_t n = sizes.next();
        // The last buffer is cut to what remains: with 900 of 1000 frames done, a size of 256
        // becomes 100.
        if (n > total - done) n = static_cast<uint32_t>(total - done);
        slice.clear();
        // A call of 0 frames carries the events at the frame the next call starts with.
        const unsigned long long until = done + (n != 0 ? n : 1);
        // The index only moves forward, so the events must be in ascending order of frame. With
        // done = 512 and n = 0, an event at frame 512 is passed now, at offset 0, and not again by
        // the next call. Events at or beyond the total are not delivered.
        for (; nextEvent < events.size() && events[nextEvent].frame < until; ++nextEvent) {
            HostMidiEvent event = events[nextEvent];
            event.frame -= done;
            slice.push_back(event);
        }
        if (!process(left.data(), right.data(), n, slice.data(), static_cast<uint32_t>(slice.size()))) {
            std::fprintf(stderr, "host: the plug-in failed at frame %llu\n", done);
            std::fclose(out);
            return 1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        floatsToPcm16(frames.data(), pcm.data(), 2 * n, 32767.0f, 32767.0f);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(pcm[i]);
            // A sample of -2 is FFFE in 16 bits and is written as FE, then FF.
            bytes[2 * i + 1] = static_cast<uint8_t>(pcm[i] >> 8);
        }
        if (std::fwrite(bytes.data(), 1, 4 * size_t{n}, out) != 4 * size_t{n}) {
            std::fprintf(stderr, "host: cannot write %s\n", outFile);
            std::fclose(out);
            return 1;
        }
        done += n;
    }
    // Closing flushes what is still buffered, so a write that fails only here also gives status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace vesperine::plugintest
