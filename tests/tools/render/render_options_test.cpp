// songtool render with options: spans equal the same frames of the full render, stems hold only
// their channel and sum to the full render, and bad requests fail in one line.
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vesperine::testing;

namespace {

// Three channels, one after the other (bar 1, 2, 3 at 120 bpm: two seconds each; from bar 3 in
// 6/8 at 90 bpm), with their shares of reverb and echo, through the master compressor.
constexpr const char* kSource = R"(ticksPerQuarter: 96
tempo:
  - {bar: 1, bpm: 120, meter: 4/4}
  - {bar: 3, bpm: 90, meter: 6/8}
globals: {reverbDecay: 60, reverbDamping: 80, delayWet: 100, delayFeedback: 80,
          compMode: peak, compThreshold: 90, compRatio: 40, compOutput: 64}
patches:
  - name: keys
    osc1: {waveform: pulse, color: 40}
    env1: {attack: 2, decay: 70, sustain: 60, release: 50}
    reverbSend: 60
  - name: warm pad/2
    osc1: {waveform: triangle}
    transpose: 52
    delaySend: 70
  - name: lead
    osc1: {waveform: sine}
    reverbSend: 30
    delaySend: 30
tracks:
  - {channel: 1, patch: keys, play: "[c4 e g]/2 [a3 c4 e]/2"}
  - {channel: 2, patch: "warm pad/2", bar: 2, play: "c3/8 c g c f c g c"}
  - {channel: 5, patch: lead, bar: 3, play: "e5 d c d e/2 r/2"}
)";

// Seconds at which each channel's first note starts, by the tempo map above.
constexpr double kChannelStart[] = {0.0, 2.0, 4.0};

class RenderOptions : public TempDirTest {
protected:
    std::string song;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        song = dir + "s.song";
        const std::string source = write("s.yaml", kSource);
        ASSERT_EQ(run(tool + " compile " + shellQuote(source) + " " + shellQuote(song)).status, 0);
    }

    Result render(const std::string& args) {
        return run(tool + " render " + shellQuote(song) + " " + args + " 2>&1");
    }
    // The samples of a WAV file the tool wrote (after its 44-byte header).
    static std::vector<int16_t> samples(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<int16_t> out(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(uint8_t(bytes[44 + 2 * i]) | uint8_t(bytes[45 + 2 * i]) << 8);
        return out;
    }
};

}  // namespace

TEST_F(RenderOptions, SpanIsTheSameFramesOfTheFullRender) {
    ASSERT_EQ(render(shellQuote(dir + "full.wav")).status, 0);
    const std::vector<int16_t> full = samples(dir + "full.wav");
    ASSERT_GT(full.size(), 2u * 44100 * 6);
    struct Case { const char* from; const char* to; size_t first, last; };
    const size_t end = full.size() / 2;
    const Case cases[] = {
        {"1.5", "3s", 66150, 132300},
        {"2:1", "3:3", 88200, 4 * 44100 + 29400},  // two eighths at 90 bpm: 14700 frames each
        {"3:2", "3:4", 4 * 44100 + 14700, 4 * 44100 + 44100},  // the first bar of 6/8 counts eighths
        {"3:1", "", 4 * 44100, end},                       // to the song's end
        {"", "1:2.5", 0, 33075},
        {"0", "1000", 0, end},                              // --to past the end stops there
    };
    for (const Case& c : cases) {
        std::string args = shellQuote(dir + "span.wav");
        if (*c.from) args += std::string(" --from ") + c.from;
        if (*c.to) args += std::string(" --to ") + c.to;
        const Result r = render(args);
        ASSERT_EQ(r.status, 0) << args << ": " << r.out;
        const std::vector<int16_t> span = samples(dir + "span.wav");
        ASSERT_EQ(span.size(), 2 * (c.last - c.first)) << args;
        EXPECT_TRUE(std::equal(span.begin(), span.end(), full.begin() + 2 * c.first)) << args;
    }
}

TEST_F(RenderOptions, StemsHoldTheirChannelAndSumToTheFullRender) {
    ASSERT_EQ(render(shellQuote(dir + "full.wav") + " --stems " + shellQuote(dir + "stems")).status, 0);
    const std::vector<int16_t> full = samples(dir + "full.wav");
    const char* names[] = {"channel-01-patch-0.wav", "channel-02-patch-1.wav", "channel-05-patch-2.wav"};
    std::vector<double> sum(full.size(), 0.0);
    for (int k = 0; k < 3; ++k) {
        const std::vector<int16_t> stem = samples(dir + "stems/" + names[k]);
        ASSERT_EQ(stem.size(), full.size()) << names[k];
        // Nothing of a channel sounds before its first note, and each stem sounds after it.
        const size_t start = static_cast<size_t>(kChannelStart[k] * 44100) * 2;
        for (size_t i = 0; i < start; ++i) ASSERT_EQ(stem[i], 0) << names[k] << " at sample " << i;
        double energy = 0.0;
        for (size_t i = start; i < start + 44100; ++i) energy += double(stem[i]) * stem[i];
        EXPECT_GT(energy, 0.0) << names[k];
        for (size_t i = 0; i < stem.size(); ++i) sum[i] += stem[i];
    }
    // Mixing is linear up to the master compressor (and the rounding of each stem to 16 bits).
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < full.size(); ++i) {
        error += (sum[i] - full[i]) * (sum[i] - full[i]);
        signal += double(full[i]) * full[i];
    }
    EXPECT_LT(std::sqrt(error / signal), 0.05);

    // Without the compressor the stems add up to the full render within their rounding.
    ASSERT_EQ(run("sed -i 's/compMode: peak/compMode: bypass/' " + shellQuote(dir + "s.yaml") + " && " + tool +
                  " compile " + shellQuote(dir + "s.yaml") + " " + shellQuote(song)).status, 0);
    // The folder is made, and the one above it.
    ASSERT_EQ(render(shellQuote(dir + "full.wav") + " --stems " + shellQuote(dir + "made/linear")).status, 0);
    const std::vector<int16_t> linear = samples(dir + "full.wav");
    std::vector<int> total(linear.size(), 0);
    for (const char* name : names) {
        const std::vector<int16_t> stem = samples(dir + "made/linear/" + name);
        ASSERT_EQ(stem.size(), linear.size());
        for (size_t i = 0; i < stem.size(); ++i) total[i] += stem[i];
    }
    for (size_t i = 0; i < linear.size(); ++i) ASSERT_LE(std::abs(total[i] - linear[i]), 2) << "sample " << i;
}

TEST_F(RenderOptions, SoloAndMuteChooseTheChannels) {
    // From the source itself, whose stems take the patch names (made fit for a file name);
    // options stand anywhere.
    const std::string source = shellQuote(dir + "s.yaml");
    ASSERT_EQ(run(tool + " render --solo 2 " + source + " " + shellQuote(dir + "stem.wav") + " --stems=" +
                  shellQuote(dir + "stems")).status, 0);
    ASSERT_EQ(render(shellQuote(dir + "muted.wav") + " --mute 1,5").status, 0);
    const std::vector<int16_t> solo = samples(dir + "stem.wav");
    EXPECT_GT(solo.size(), 0u);
    EXPECT_EQ(solo, samples(dir + "muted.wav"));
    EXPECT_EQ(solo, samples(dir + "stems/channel-02-warm_pad_2.wav"));
    EXPECT_EQ(run("ls " + shellQuote(dir + "stems")).out, "channel-02-warm_pad_2.wav\n");
}

TEST_F(RenderOptions, BadRequestsFailInOneLine) {
    const std::string out = shellQuote(dir + "o.wav");
    struct Case { std::string args; const char* says; };
    const Case cases[] = {
        {out + " --solo 17", "unknown channel '17'"},  // no such channel
        {out + " --solo 16", "channel 16 plays no notes"},  // a channel, without notes
        {out + " --mute 1,x", "unknown channel 'x'"},
        {out + " --solo 3", "channel 3 plays no notes"},
        {out + " --from 3 --to 2", "--to 2 (0:02.0) is not after --from 3"},
        {out + " --from 2:1 --to 2:1", "is not after"},
        {out + " --from 1000", "is not before the song's end"},
        {out + " --from soon", "'soon' is not a time"},
        {out + " --stems " + shellQuote(song + "/stems"), "cannot make the folder"},  // under a file
        {shellQuote(song + "/o.wav") + " --to 1", "cannot write the WAV file"},
        {out + " --fast", "unknown option '--fast'"},
        {"--from 1", "render needs OUT.wav or --stems DIR"},
    };
    for (const Case& c : cases) {
        const Result r = render(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.rfind("songtool: ", 0), 0u) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
    EXPECT_NE(run("test -e " + out).status, 0);
}
