// `songtool sync`: a song's events, or its levels per block, as CSV rows for visuals.
#include "tools/sync/sync_export.h"

#include "player/packet_messages.h"
#include "tools/render/offline_renderer.h"
#include "tools/render/song_clock.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace vesperine {

namespace {

// Writes a song's course as CSV, with frame, seconds, bar and beat leading each data row. The
// event export walks the sequencer and writes tempo changes and packet messages as it meets them;
// the level export renders the audio block by block and reads the synthesizer's meters after each
// block. Both report whether the stream took everything, and writeSyncFile turns that into an exit
// status and removes a file that failed.
constexpr double kSampleRate = 44100.0;

void writeTime(std::FILE* out, const SongClock& clock, uint64_t frame, double tick) {
    const BarBeat at = clock.barBeatOfTick(tick);
    // Ends without a comma or line break; the caller's next output starts with the comma and
    // finishes the row.
    std::fprintf(out, "%llu,%.6f,%u,%.3f", static_cast<unsigned long long>(frame), double(frame) / kSampleRate,
                 at.bar, at.beat);
}

// The messages of one packet as rows.
void writePacket(std::FILE* out, const SongClock& clock, const Sequencer& s) {
    forEachMessage(s.packet(), [&](const PacketMessage& m) {
        const int channel = m.channel() + 1;
        const uint8_t a = m.data1, b = m.data2;
        // Messages of one packet share its frame and tick, so their rows differ only from the
        // channel column on.
        writeTime(out, clock, s.packetFrame(), s.now());
        switch (m.kind()) {
            // A note-on status with velocity 0 is a release and is named so.
            case 0x9: std::fprintf(out, ",%d,%s,%u,%u\n", channel, b ? "note-on" : "note-off", a, b); break;
            case 0xB: std::fprintf(out, ",%d,controller,%u,%u\n", channel, a, b); break;
            case 0xC: std::fprintf(out, ",%d,program,%u,\n", channel, a); break;
            // The first byte holds the low seven bits, the second the high seven. Bytes 0 and 64
            // make 8192, written as 0; the range is -8192 to 8191.
            case 0xE: std::fprintf(out, ",%d,pitch-bend,%d,\n", channel, (a | b << 7) - 8192); break;
            default: std::fprintf(out, ",%d,status-%02X,%u,%u\n", channel, m.status, a, b); break;
        }
    });
}

}  // namespace

bool writeSyncEvents(const SongImage& image, std::FILE* out) {
    OfflineRenderer renderer(image);
    const SongClock clock(image, renderer.sequencer());
    std::fprintf(out, "frame,seconds,bar,beat,channel,event,value1,value2\n");
    uint32_t timingIndex = 0, timingTick = image.timing.count ? image.timing.delta(0) : 0;
    renderer.sequencer().walk([&](const Sequencer& s) {
        // A timing record takes effect in the step at its tick, one record per step.
        if (timingIndex < image.timing.count && timingTick == s.now()) {
            const uint32_t tempo = image.tempo(timingIndex);
            writeTime(out, clock, s.packetFrame(), s.now());
            // The channel column stays empty, as a tempo belongs to none. 500000 microseconds per
            // quarter give 120.000 beats per minute; a tempo of 0 is written as 0.000 to avoid the
            // division.
            std::fprintf(out, ",,tempo,%u,%.3f\n", tempo, tempo ? 60000000.0 / tempo : 0.0);
            // The next delta is read only while a record is left.
            if (++timingIndex < image.timing.count) timingTick += image.timing.delta(timingIndex);
        }
        // Comes after the tempo row, so a tempo change precedes the messages of its own step.
        writePacket(out, clock, s);
    });
    // Flushing first brings out errors still hidden in the buffer; ferror also catches those of
    // earlier writes.
    return std::fflush(out) == 0 && !std::ferror(out);
}

bool writeSyncLevels(const SongImage& image, std::FILE* out) {
    OfflineRenderer renderer(image);
    const SongClock clock(image, renderer.sequencer());
    std::fprintf(out, "frame,seconds,bar,beat");
    for (int c = 1; c <= 16; ++c) std::fprintf(out, ",ch%d_left,ch%d_right", c, c);
    std::fprintf(out, ",master_left,master_right\n");

    renderer.rewind(0, true);
    const uint32_t block = static_cast<uint32_t>(renderer.synth().blockLength());
    // Two samples per frame, left and right. They are overwritten by each block, since only the
    // meters are used.
    auto buffer = std::make_unique<float[]>(2 * static_cast<size_t>(block));
    // The meters hold mean squares: 0.25 is written as 0.5.
    auto rms = [](float meanSquare) { return std::sqrt(double(meanSquare)); };
    // Rendered block by block from the song's start, so that the meters hold one block each.
    while (!renderer.ended()) {
        // Taken before rendering moves the position on, so that the row carries its block's first
        // frame.
        const uint64_t frame = renderer.position();
        // The last block may be cut short by the song's end; the synthesizer has computed it whole.
        if (renderer.render(buffer.get(), block) == 0) break;
        writeTime(out, clock, frame, clock.tickOfFrame(double(frame)));
        const Synth& synth = renderer.synth();
        for (int c = 0; c < 16; ++c) {
            float left, right;
            synth.getChannelLevels(c, &left, &right);
            std::fprintf(out, ",%.6f,%.6f", rms(left), rms(right));
        }
        float left, right;
        synth.getMasterLevels(&left, &right);
        std::fprintf(out, ",%.6f,%.6f\n", rms(left), rms(right));
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}

int writeSyncFile(const SongImage& image, const std::string& path, bool levels) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    bool written = file && (levels ? writeSyncLevels(image, file) : writeSyncEvents(image, file));
    // Kept at once, because fclose and remove may change errno before the message is printed.
    const int error = errno;
    if (file && std::fclose(file) != 0) written = false;
    if (written) return 0;
    // A path that could not be opened is left alone.
    if (file) std::remove(path.c_str());
    std::fprintf(stderr, "songtool: %s: cannot write: %s\n", path.c_str(), std::strerror(error ? error : EIO));
    return 1;
}

}  // namespace vesperine
