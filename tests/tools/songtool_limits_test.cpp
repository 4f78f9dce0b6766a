// songtool under hostile input: deep nesting, event floods, devices and FIFOs, endless songs.
// Each ends at once in one line on stderr and a non-zero exit, with little memory.
#include "tests/tools/smf_bytes.h"
#include "tests/tools/temp_dir_test.h"
#include "tools/songwrite/song_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Far longer than any of these takes when mended; far shorter than the faults took.
constexpr unsigned kWatchdogSeconds = 20;
constexpr long kMemoryLimitKiB = 100 * 1024;

class SongtoolLimits : public TempDirTest {
protected:
    Guarded songtool(std::vector<std::string> args) {
        args.insert(args.begin(), VESPERINE_SONGTOOL);
        return runGuarded(args, kWatchdogSeconds, kAddressSanitizer ? 0 : 1024);
    }
};

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Two notes 2^24 - 1 ticks apart at one tick per quarter: gaps of 27 hours each.
songwrite::Song endlessSong() {
    songwrite::Song s;
    s.ticksPerQuarter = 1;
    s.endTime = 0xFFFFFF;
    s.globals.assign(kGlobalParamCount, 0);
    s.channels[0].notes = {{0, 60, 100}, {0xFFFFFF, 60, 0}};
    return s;
}

std::vector<uint8_t> endlessMidi() {
    Track t;
    t.at(0, {0x90, 60, 100}).at(0xFFFFFF, {0x80, 60, 0}).end();
    return smf(0, 1, {t});
}

}  // namespace

TEST_F(SongtoolLimits, HostileInputsEndInOneLine) {
    std::string chain = "patterns: {";
    for (int i = 0; i < 7000; ++i) chain += "p" + std::to_string(i) + ": $p" + std::to_string(i + 1) + ", ";
    chain += "p7000: c}\n";
    const std::string sources[][2] = {
        {"groups.yaml", "tracks: [{channel: 1, play: \"" + std::string(20000, '(') + "\"}]\n"},
        {"chain.yaml", chain},
        {"controllers.yaml", "tracks: [{channel: 1, play: \"(((cc1=0)*10000)*10000)*10000\"}]\n"},
        {"notes.yaml", "ticksPerQuarter: 1\ntracks: [{channel: 1, play: \"((c/4)*10000)*10000\"}]\n"},
        {"chord.yaml", "tracks: [{channel: 1, play: \"[" + repeat("c ", 30000) + "] " + repeat("- ", 30000) + "\"}]\n"},
        {"zero.yaml", "midi: zero.mid\n"},
        {"yaml.yaml", std::string(600, '[') + std::string(600, ']') + "\n"},
    };
    for (const auto& s : sources) write(s[0], s[1]);
    ASSERT_EQ(symlink("/dev/zero", (dir + "zero.mid").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "fifo.mid").c_str(), 0600), 0);
    ASSERT_EQ(run("truncate -s 33M " + shellQuote(dir + "big.song")).status, 0);
    ASSERT_EQ(run("truncate -s 16M " + shellQuote(dir + "limit.mid")).status, 0);  // exactly the limit
    const std::string endless = write("endless.song", songwrite::writeSong(endlessSong()));
    // 37054 quarters of 657092 us at 44100 Hz: 1073741815 frames, one more than the 32-bit sizes
    // of a WAV file count (36 bytes of header and 4 a frame).
    songwrite::Song overLimit = endlessSong();
    overLimit.timing = {{0, 657092}};
    overLimit.endTime = 37054;
    overLimit.channels[0].notes[1].tick = 37054;
    const std::string over = write("over.song", songwrite::writeSong(overLimit));
    write("endless.mid", endlessMidi());
    ASSERT_EQ(songtool({"import-midi", dir + "endless.mid", dir + "fromMidi.song"}).status, 0);

    struct Case { std::vector<std::string> args; std::string message; };
    const Case cases[] = {
        {{"compile", dir + "groups.yaml", dir + "o.song"}, "groups.yaml:1:94: groups and patterns nested more than 64 levels deep"},
        {{"compile", dir + "chain.yaml", dir + "o.song"}, "groups and patterns nested more than 64 levels deep (at '$p65')"},
        {{"compile", dir + "controllers.yaml", dir + "o.song"}, "more than 4000000 events"},
        {{"compile", dir + "notes.yaml", dir + "o.song"}, "more than 4000000 events"},
        {{"compile", dir + "chord.yaml", dir + "o.song"}, "note 60 twice in one chord"},
        {{"compile", dir + "zero.yaml", dir + "o.song"}, "zero.mid: not a regular file"},
        {{"compile", dir + "yaml.yaml", dir + "o.song"}, "nested more deeply than"},
        {{"info", "/dev/zero"}, "/dev/zero: not a regular file"},
        {{"import-midi", "/dev/zero", dir + "o.song"}, "/dev/zero: not a regular file"},
        {{"import-midi", dir + "fifo.mid", dir + "o.song"}, "fifo.mid: not a regular file"},
        {{"info", dir + "big.song"}, "big.song: larger than 32 MiB"},
        {{"import-midi", dir + "limit.mid", dir + "o.song"}, "limit.mid: not a Standard MIDI File"},
        {{"render", over, dir + "over.wav"}, "over.wav: the song lasts 6 h 45 min 47 s (1073741815 frames)"},
        {{"render", endless, dir + "endless.wav"}, "endless.wav: the song lasts 27 h 3 min 11 s (4294967294 frames)"},
        {{"render", dir + "fromMidi.song", dir + "endless.wav"}, "the song lasts 27 h"},
    };
    for (const Case& c : cases) {
        const Guarded r = songtool(c.args);
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.signal, 0) << what << (r.signal == SIGALRM ? ": watchdog" : "");
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        EXPECT_LT(r.maxRssKiB, kMemoryLimitKiB) << what;
    }
    EXPECT_NE(access((dir + "endless.wav").c_str(), F_OK), 0) << "a WAV file was started";

    // The length is counted in 64 bits: 4294967294 frames are 97391 whole seconds.
    EXPECT_NE(run(shellQuote(VESPERINE_SONGTOOL) + " info " + shellQuote(endless)).out.find("length: 97391000 ms"),
              std::string::npos);
}

// Running out of memory is one line too. AddressSanitizer ends the process itself instead of
// throwing, and its shadow memory rules out an address-space limit: only the plain build shows it.
TEST_F(SongtoolLimits, OutOfMemoryIsOneLine) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer does not throw std::bad_alloc";
    const std::string source = write("large.yaml", "tracks: [{channel: 1, play: \"((c/64)*1000)*1900\"}]\n");
    const Guarded r = runGuarded({VESPERINE_SONGTOOL, "compile", source, dir + "o.song"}, kWatchdogSeconds, 96);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "songtool: out of memory\n");
}
