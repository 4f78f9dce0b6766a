// Plays a known signal through ALSA's default device with the real stream, and finds it again in a capture.
//   sound_server_check play SECONDS [STALL_MS]  plays SECONDS of the signal; optionally holds the
//                                               stream's lock STALL_MS after one second
//   sound_server_check check CAPTURE.wav SECONDS     the whole signal, sample for sample, no gap
//   sound_server_check recovered CAPTURE.wav SECONDS after a stall, the rest of the signal follows
//   sound_server_check play-song SECONDS            plays the built-in song for SECONDS, then stops
//   sound_server_check check-song CAPTURE.wav SECONDS   the song as the offline render, no gap
//   sound_server_check soak SECONDS             plays the built-in song for SECONDS (0: to its end)
//                                               and counts the underruns the device recovered
//   sound_server_check check-soak CAPTURE.wav SECONDS   counts the gaps: places where the capture
//                                               leaves the offline render (0: the whole song)
// Exit status 0 when it played / was found, 2 when there is no sound device, 1 otherwise.
#include "audio/alsa_device.h"
#include "audio/audio_stream.h"
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "synth/little_endian.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace vesperine;

constexpr uint32_t kRate = 44100;
constexpr double kToneHz[2] = {1000.0, 1500.0};
constexpr double kToneLevel = 0.4;
constexpr uint32_t kWindow = 441;  // 10 ms

// A tone on each side with quiet noise on top, so that the signal has one clear alignment.
float signalAt(uint32_t frame, int channel) {
    uint32_t h = frame * 2654435761u ^ (channel ? 0x9E3779B9u : 0u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    float noise = float(h >> 8) * (2.0f / 16777216.0f) - 1.0f;
    double phase = 2.0 * M_PI * kToneHz[channel] * double(frame % kRate) / kRate;
    return float(kToneLevel * std::sin(phase)) + 0.1f * noise;
}

// The stream's conversion: by 32768, rounded to nearest, within +-32600, NaN as 0.
int16_t streamSample(float x) {
    double v = double(x) * 32768.0;
    if (std::isnan(v)) return 0;
    v = std::nearbyint(v);
    return int16_t(v > 32600 ? 32600 : v < -32600 ? -32600 : v);
}

// When set, what is looked for is this offline render of the song instead of the test signal.
std::vector<int16_t> gSong;

int16_t expectedAt(uint32_t frame, int channel) {
    if (!gSong.empty()) return 2 * size_t(frame) < gSong.size() ? gSong[2 * size_t(frame) + channel] : 0;
    return streamSample(signalAt(frame, channel));
}

struct Source {
    uint32_t total = 0;
    std::atomic<uint32_t> rendered{0};
    static void render(void* context, float* buffer, uint32_t frames) {
        auto* self = static_cast<Source*>(context);
        uint32_t at = self->rendered.load();
        for (uint32_t i = 0; i < frames; ++i) {
            bool on = at + i < self->total;
            buffer[2 * i] = on ? signalAt(at + i, 0) : 0.0f;
            buffer[2 * i + 1] = on ? signalAt(at + i, 1) : 0.0f;
        }
        self->rendered.store(at + frames);
    }
};

int play(double seconds, int stallMs) {
    using namespace std::chrono;
    Source source;
    source.total = uint32_t(std::lround(seconds * kRate));
    AlsaDevice device;
    AudioStream stream;
    if (!stream.open(device, &Source::render, &source)) {
        std::fprintf(stderr, "no sound: ALSA's default device could not be opened\n");
        return 2;
    }
    std::printf("ALSA buffer %u frames, period %u frames\n", device.bufferFrames(),
                device.periodFrames());
    auto start = steady_clock::now();
    if (stallMs > 0) {
        std::this_thread::sleep_for(milliseconds(1000));
        stream.lock();  // the worker cannot fill: ALSA runs dry
        std::this_thread::sleep_for(milliseconds(stallMs));
        stream.unlock();
    }
    // Until all of it has been heard: one ring after the last frame was rendered.
    const uint32_t until = source.total + kRingFrames + kRate / 10;
    auto limit = start + milliseconds(std::lround(seconds * 1000) + stallMs + 10000);
    while (source.rendered.load() < until && steady_clock::now() < limit)
        std::this_thread::sleep_for(milliseconds(10));
    stream.close();
    std::printf("underruns recovered: %u\n", device.restores());
    if (source.rendered.load() < until) {
        std::fprintf(stderr, "the stream stalled: %u of %u frames rendered\n",
                     source.rendered.load(), until);
        return 1;
    }
    return 0;
}

bool readCapture(const char* path, std::vector<int16_t>& samples) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    auto u32 = [&](size_t at) { return readU32Le(&bytes[at]); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4)) {
        std::fprintf(stderr, "%s: not a WAV file\n", path);
        return false;
    }
    bool formatOk = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = u32(at + 4);
        if (!std::memcmp(&bytes[at], "fmt ", 4) && at + 24 <= bytes.size()) {
            formatOk = readU16Le(&bytes[at + 8]) == 1 && readU16Le(&bytes[at + 10]) == 2 &&
                       u32(at + 12) == kRate && readU16Le(&bytes[at + 22]) == 16;
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            if (!formatOk) {
                std::fprintf(stderr, "%s: not 16-bit stereo PCM at 44100 Hz\n", path);
                return false;
            }
            size_t begin = at + 8;  // the size field may be unfinished: take what is there
            size_t count = (bytes.size() - begin) / 4 * 2;
            samples.resize(count);
            std::memcpy(samples.data(), &bytes[begin], count * 2);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    std::fprintf(stderr, "%s: no data\n", path);
    return false;
}

// Amplitude of one frequency in a window of one channel (Goertzel).
double toneAmplitude(const int16_t* frames, uint32_t count, int channel, double hz) {
    double coeff = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        double s = frames[2 * i + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(power) / count / 32768.0;
}

// Where the signal begins in the capture: the onset, refined by cross-correlation.
// `first` is the signal frame expected at the onset.
long findSignal(const std::vector<int16_t>& cap, uint32_t frames, uint32_t from, uint32_t first = 0) {
    uint32_t onset = from;
    while (onset < frames && std::abs(cap[2 * onset]) < 200 && std::abs(cap[2 * onset + 1]) < 200) ++onset;
    if (onset == frames) return -1;
    long best = -1;
    double bestScore = 0;
    const uint32_t span = 8192;
    for (long o = long(onset) - 2000; o <= long(onset) + 300; ++o) {  // a slow attack starts early
        if (o < 0 || uint32_t(o) + span > frames) continue;
        double score = 0;
        for (uint32_t i = 0; i < span; ++i)
            for (int ch = 0; ch < 2; ++ch) score += double(cap[2 * (o + i) + ch]) * expectedAt(first + i, ch);
        if (score > bestScore) {
            bestScore = score;
            best = o;
        }
    }
    return best;
}

// Compares `count` signal frames from signal frame `first` on with the capture from frame `at`
// on, window by window: the tone at its level and the waveform itself, so that a gap, a repeat
// or a shift anywhere fails.
bool matches(const std::vector<int16_t>& cap, long at, uint32_t first, uint32_t count) {
    double worstTone = 0, worstError = 0;
    int maxDiff = 0;
    uint32_t badWindows = 0, firstBad = 0;
    for (uint32_t w = 0; w + kWindow <= count; w += kWindow) {
        const int16_t* got = &cap[2 * (at + w)];
        double error = 0, energy = 0;
        for (uint32_t i = 0; i < kWindow; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                int want = expectedAt(first + w + i, ch);
                int diff = got[2 * i + ch] - want;
                maxDiff = std::max(maxDiff, std::abs(diff));
                error += double(diff) * diff;
                energy += double(want) * want;
            }
        double relError = std::sqrt(error / energy);
        double toneDb =
            gSong.empty() ? 20.0 * std::log10(toneAmplitude(got, kWindow, 0, kToneHz[0]) / kToneLevel) : 0.0;
        worstError = std::max(worstError, relError);
        worstTone = std::max(worstTone, std::fabs(toneDb));
        if ((relError > 0.01 || std::fabs(toneDb) > 1.0) && badWindows++ == 0) firstBad = w;
    }
    std::printf("  frames %u..%u at capture frame %ld: max difference %d, worst window error %.2g, "
                "tone off by %.2f dB at most\n",
                first, first + count, at, maxDiff, worstError, worstTone);
    if (badWindows > 0)
        std::fprintf(stderr, "%u bad 10 ms windows, the first %.2f s into the span\n", badWindows,
                     double(firstBad) / kRate);
    return badWindows == 0;
}

int loudest(const std::vector<int16_t>& cap, long from, long to) {
    int loud = 0;
    for (long f = std::max(0L, from); f < to && size_t(f) < cap.size() / 2; ++f)
        loud = std::max({loud, std::abs(int(cap[2 * f])), std::abs(int(cap[2 * f + 1]))});
    return loud;
}

int check(const char* path, double seconds) {
    std::vector<int16_t> cap;
    if (!readCapture(path, cap)) return 1;
    const uint32_t frames = uint32_t(cap.size() / 2);
    const uint32_t total = uint32_t(std::lround(seconds * kRate));
    long start = findSignal(cap, frames, 0);
    if (start < 0 || uint32_t(start) + total > frames) {
        std::fprintf(stderr, "signal not found in %u captured frames\n", frames);
        return 1;
    }
    std::printf("signal at capture frame %ld of %u\n", start, frames);
    if (!matches(cap, start, 0, total)) return 1;
    // Before: the ring's first silence; after: the silence the source renders once it is done.
    if (loudest(cap, start - 4410, start) > 64 || loudest(cap, start + total, start + total + 4410) > 64) {
        std::fprintf(stderr, "sound outside the signal\n");
        return 1;
    }
    return 0;
}

// A stall of the worker long enough for ALSA to run dry leaves a gap; after it the signal goes
// on from the frame where it broke off, since nothing was rendered meanwhile.
int recovered(const char* path, double seconds) {
    std::vector<int16_t> cap;
    if (!readCapture(path, cap)) return 1;
    const uint32_t frames = uint32_t(cap.size() / 2);
    const uint32_t total = uint32_t(std::lround(seconds * kRate));
    long start = findSignal(cap, frames, 0);
    if (start < 0) {
        std::fprintf(stderr, "signal not found\n");
        return 1;
    }
    // The gap: the first 10 ms of silence after the start.
    long gap = start;
    while (gap + long(kWindow) <= long(frames) && loudest(cap, gap, gap + kWindow) > 0) ++gap;
    uint32_t before = uint32_t(gap - start);
    if (gap + long(kWindow) > long(frames) || before >= total) {
        std::fprintf(stderr, "no gap in the capture\n");
        return 1;
    }
    long resumed = findSignal(cap, frames, uint32_t(gap), before);
    if (resumed < 0 || uint32_t(resumed) + (total - before) > frames) {
        std::fprintf(stderr, "the signal did not come back after the gap at %ld\n", gap);
        return 1;
    }
    std::printf("signal at capture frame %ld, gap from %ld to %ld (%.0f ms)\n", start, gap, resumed,
                1000.0 * double(resumed - gap) / kRate);
    // The frame at the gap's edge may be quiet: compare whole windows up to it.
    uint32_t head = before / kWindow * kWindow;
    return matches(cap, start, 0, head) && matches(cap, resumed, before, total - before) ? 0 : 1;
}

int playSong(double seconds) {
    using namespace std::chrono;
    AlsaDevice device;
    AudioStream stream;
    if (!stream.open(kBuiltinSong, kBuiltinSongSize, 0, device)) {
        std::fprintf(stderr, "no sound: ALSA's default device could not be opened\n");
        return 2;
    }
    stream.playFrom(0);
    std::this_thread::sleep_for(milliseconds(std::lround(seconds * 1000)));
    stream.stop(0);
    std::this_thread::sleep_for(milliseconds(500));  // what the ring still holds
    stream.close();
    std::printf("underruns recovered: %u\n", device.restores());
    return 0;
}

int checkSong(const char* path, double seconds) {
    // Somewhat less than was played: the stop comes up to a fill late or early.
    const uint32_t frames = uint32_t(std::lround((seconds - 0.2) * kRate));
    SongPlayer offline;
    if (!offline.open(kBuiltinSong, kBuiltinSongSize, kRate)) {
        std::fprintf(stderr, "the built-in song does not open\n");
        return 1;
    }
    offline.playFrom(0);
    std::vector<float> render(2 * size_t(frames));
    for (uint32_t at = 0; at < frames; at += 4096)
        offline.render(render.data() + 2 * size_t(at), std::min(4096u, frames - at), false);
    gSong.resize(render.size());
    bool sound = false;
    for (size_t i = 0; i < render.size(); ++i) sound |= (gSong[i] = streamSample(render[i])) != 0;
    if (!sound) {
        std::printf("the synthesizer makes no sound yet: nothing to look for\n");
        return 0;
    }
    std::vector<int16_t> cap;
    if (!readCapture(path, cap)) return 1;
    long start = findSignal(cap, uint32_t(cap.size() / 2), 0);
    if (start < 0 || size_t(start) + frames > cap.size() / 2) {
        std::fprintf(stderr, "the song is not in the capture\n");
        return 1;
    }
    std::printf("song at capture frame %ld\n", start);
    return matches(cap, start, 0, frames) ? 0 : 1;
}

int soak(double seconds) {
    using namespace std::chrono;
    AlsaDevice device;
    AudioStream stream;
    if (!stream.open(kBuiltinSong, kBuiltinSongSize, 0, device)) {
        std::fprintf(stderr, "no sound: ALSA's default device could not be opened\n");
        return 2;
    }
    const double length = double(stream.player()->lengthMs()) / 1000.0 + 1.0;
    const double played = seconds > 0 ? std::min(seconds, length) : length;
    stream.playFrom(0);
    const auto end = steady_clock::now() + milliseconds(std::lround(played * 1000));
    while (steady_clock::now() < end && (seconds > 0 || stream.isPlaying()))
        std::this_thread::sleep_for(milliseconds(50));
    std::this_thread::sleep_for(milliseconds(500));  // what the ring still holds
    stream.stop(0);
    stream.close();
    std::printf("underruns: %u\n", device.restores());
    return 0;
}

// Relative difference of `count` capture frames from `at` against the song from frame `first`.
double difference(const std::vector<int16_t>& cap, long at, uint32_t first, uint32_t count) {
    double error = 0, energy = 0;
    for (uint32_t i = 0; i < count; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const double want = expectedAt(first + i, ch), got = cap[2 * (at + i) + ch];
            error += (got - want) * (got - want);
            energy += want * want;
        }
    return std::sqrt(error / (energy + 1e4 * count));  // silence compares with a small floor
}

// Walks the song window by window through the capture. Where a window differs, that is a gap:
// the song is looked for again within a second either side, and the walk goes on from there.
int checkSoak(const char* path, double seconds) {
    SongPlayer offline;
    if (!offline.open(kBuiltinSong, kBuiltinSongSize, kRate)) return 1;
    const uint32_t length = uint32_t(std::min<uint64_t>(offline.lengthFrames(), 60u * 60 * kRate));
    const uint32_t frames = seconds > 0 ? std::min(length, uint32_t((seconds - 0.7) * kRate)) : length;
    offline.playFrom(0);
    std::vector<float> render(2 * size_t(frames));
    for (uint32_t at = 0; at < frames; at += 4096)
        offline.render(render.data() + 2 * size_t(at), std::min(4096u, frames - at), false);
    gSong.resize(render.size());
    for (size_t i = 0; i < render.size(); ++i) gSong[i] = streamSample(render[i]);

    std::vector<int16_t> cap;
    if (!readCapture(path, cap)) return 1;
    const long capFrames = long(cap.size() / 2);
    long at = findSignal(cap, uint32_t(capFrames), 0);
    if (at < 0) {
        std::fprintf(stderr, "the song is not in the capture\n");
        return 1;
    }
    uint32_t gaps = 0, lostWindows = 0;
    bool inGap = false;  // windows lost one after another are one gap
    for (uint32_t first = 0; first + kWindow <= frames; first += kWindow) {
        if (at + long(kWindow) > capFrames) {
            std::fprintf(stderr, "the capture ends %.2f s into the song\n", double(first) / kRate);
            return 1;
        }
        if (difference(cap, at, first, kWindow) < 0.01) {
            at += kWindow;
            inGap = false;
            continue;
        }
        if (!inGap) ++gaps;
        // Where does this window appear? The template is longer than a window, to be unique.
        const uint32_t span = std::min<uint32_t>(4096, frames - first);
        long found = -1;
        for (long o = std::max(0L, at - long(kRate)); o <= at + long(kRate) && o + long(span) <= capFrames; ++o)
            if (difference(cap, o, first, 64) < 0.01 && difference(cap, o, first, span) < 0.01) {
                found = o;
                break;
            }
        if (found >= 0) {
            std::printf("  gap %u at %.2f s into the song: it resumes %+.1f ms later in the capture\n", gaps,
                        double(first) / kRate, 1000.0 * double(found - at) / kRate);
            at = found + kWindow;
            inGap = false;
        } else {
            if (!inGap) std::printf("  gap %u at %.2f s into the song: lost\n", gaps, double(first) / kRate);
            ++lostWindows;
            at += kWindow;
            inGap = true;
        }
    }
    std::printf("gaps: %u (%u windows of 10 ms lost) in %.1f s of the song\n", gaps, lostWindows,
                double(frames) / kRate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "soak")) return soak(std::atof(argv[2]));
    if (argc == 4 && !std::strcmp(argv[1], "check-soak")) return checkSoak(argv[2], std::atof(argv[3]));
    if (argc == 3 && !std::strcmp(argv[1], "play-song")) return playSong(std::atof(argv[2]));
    if (argc == 4 && !std::strcmp(argv[1], "check-song")) return checkSong(argv[2], std::atof(argv[3]));
    if (argc >= 3 && !std::strcmp(argv[1], "play")) return play(std::atof(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 0);
    if (argc == 4 && !std::strcmp(argv[1], "check")) return check(argv[2], std::atof(argv[3]));
    if (argc == 4 && !std::strcmp(argv[1], "recovered")) return recovered(argv[2], std::atof(argv[3]));
    std::fprintf(stderr, "usage: sound_server_check play SECONDS [STALL_MS] | check CAPTURE.wav SECONDS | recovered CAPTURE.wav SECONDS\n");
    return 1;
}
