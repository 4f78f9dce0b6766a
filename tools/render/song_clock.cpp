// Where a song's ticks lie in frames and in bars: the sequencer's own frame for every step, and
// the bars of the meters that the timing records set.
#include "tools/render/song_clock.h"

#include "player/sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesperine {

// Builds two tables once and answers time questions from them: the frame of each distinct tick the
// sequencer steps on, and the meters with the bar each starts in. A time given as bar and beat
// goes through the meters to a tick, then through the steps to a frame; seconds need only the
// sample rate. Both tables stay unchanged after construction, and each lookup takes the last entry
// at or before its target and measures on from there.
SongClock::SongClock(const SongImage& image, Sequencer& sequencer)
    : ticksPerQuarter_(image.ticksPerQuarter), sampleRate_(sequencer.sampleRate()) {
    sequencer.walk([this](const Sequencer& s) {
        // Steps that share a tick with the one before are merged, and the first one's frame is
        // kept.
        if (steps_.empty() || steps_.back().tick != s.now()) steps_.push_back({s.now(), s.packetFrame()});
    });
    readMeters(image);
}

void SongClock::readMeters(const SongImage& image) {
    // At least 1, so that no bar has a length of zero to divide by later.
    const double quarter = std::max<uint32_t>(image.ticksPerQuarter, 1);
    auto meter = [&](uint32_t tick, uint32_t startBar, uint32_t numerator, uint32_t denominatorPower,
                     bool onBarLine) {
        // The image stores the denominator as a power of two, as MIDI files do.
        const double beatTicks = 4.0 * quarter / double(1u << std::min(denominatorPower, 6u));
        return Meter{tick, startBar, beatTicks * std::max(numerator, 1u), beatTicks, onBarLine};
    };
    meters_.push_back(meter(0, 1, 4, 2, true));
    uint32_t tick = 0, numerator = 4, power = 2;
    for (uint32_t i = 0; i < image.timing.count; ++i) {
        // Deltas must be added before the skip below, or later meters would start too early.
        tick += image.timing.delta(i);
        const uint32_t n = image.timing.byte(7, i), d = image.timing.byte(8, i);
        if (n == numerator && d == power) continue;  // a tempo change keeps the bars running
        numerator = n;
        power = d;
        const Meter& last = meters_.back();
        // Counts the whole bars since the last meter. In 4/4 at 96 ticks per quarter a bar is 384
        // ticks, so a change at tick 768 starts bar 3 on a bar line; one at 900 also gets number
        // 3, but off the line.
        const double bars = std::floor((tick - last.tick) / last.barTicks);
        Meter next = meter(tick, last.startBar + static_cast<uint32_t>(bars), n, d,
                           last.tick + bars * last.barTicks == tick);
        if (last.tick == tick) {
            // Measured from an entry at the same tick the distance is zero, which would always
            // look like a bar line.
            next.onBarLine = last.onBarLine;  // the same start, another meter
            meters_.back() = next;
        } else {
            meters_.push_back(next);
        }
    }
}

double SongClock::frameOfTick(double tick) const {
    if (steps_.empty() || tick <= steps_.front().tick) return steps_.empty() ? 0.0 : double(steps_.front().frame);
    // A tick that lies on a step finds the step after it, so the interpolation adds zero and the
    // frame is exact.
    auto after = std::upper_bound(steps_.begin(), steps_.end(), tick,
                                  [](double t, const Step& s) { return t < s.tick; });
    if (after == steps_.end()) return double(steps_.back().frame);
    const Step& before = *(after - 1);
    return double(before.frame) + (tick - before.tick) * double(after->frame - before.frame) /
                                      double(after->tick - before.tick);
}

double SongClock::tickOfFrame(double frame) const {
    if (steps_.empty() || frame <= double(steps_.front().frame)) return steps_.empty() ? 0.0 : steps_.front().tick;
    auto after = std::upper_bound(steps_.begin(), steps_.end(), frame,
                                  [](double f, const Step& s) { return f < double(s.frame); });
    if (after == steps_.end()) return steps_.back().tick;
    const Step& before = *(after - 1);
    if (after->frame == before.frame) return before.tick;
    return before.tick + (frame - double(before.frame)) * double(after->tick - before.tick) /
                             double(after->frame - before.frame);
}

const SongClock::Meter& SongClock::meterOfTick(double tick) const {
    size_t i = 0;
    while (i + 1 < meters_.size() && meters_[i + 1].tick <= tick) ++i;
    return meters_[i];
}

const SongClock::Meter& SongClock::meterOfBar(uint32_t bar) const {
    size_t i = 0;
    // When a meter cuts bar 3 short, 3 still selects the earlier meter and 4 the new one.
    while (i + 1 < meters_.size() &&
           (meters_[i + 1].startBar < bar || (meters_[i + 1].startBar == bar && meters_[i + 1].onBarLine)))
        ++i;
    return meters_[i];
}

BarBeat SongClock::barBeatOfTick(double tick) const {
    const Meter& m = meterOfTick(tick);
    const double into = std::max(0.0, tick - m.tick);
    const double bars = std::floor(into / m.barTicks);
    // In 4/4 at 96 ticks per quarter, tick 912 is two bars and 144 ticks in, which is bar 3, beat
    // 2.5.
    return {m.startBar + static_cast<uint32_t>(bars), 1.0 + (into - bars * m.barTicks) / m.beatTicks};
}

double SongClock::tickOfBarBeat(const BarBeat& at) const {
    const Meter& m = meterOfBar(at.bar);
    // The min keeps the unsigned subtraction from wrapping below the meter's first bar. The beat
    // may run past the bar: 1:5 in 4/4 is the same tick as 2:1.
    return m.tick + double(at.bar - std::min(at.bar, m.startBar)) * m.barTicks + (at.beat - 1.0) * m.beatTicks;
}

bool parseSongTime(const std::string& text, const SongClock& clock, double& frame, std::string& error) {
    // Set before parsing so that each failure can simply return; it stays set on success, so only
    // the return value tells.
    error = "'" + text + "' is not a time: give BAR:BEAT such as 5:1 or seconds such as 12.5";
    const char* s = text.c_str();
    char* end = nullptr;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const unsigned long bar = std::strtoul(s, &end, 10);
        if (end != s + colon || bar < 1 || bar > 1000000) return false;
        const double beat = std::strtod(s + colon + 1, &end);
        // Written as a negated range so that NaN is refused too.
        if (*end || end == s + colon + 1 || !(beat >= 1.0 && beat < 1000.0)) return false;
        frame = clock.frameOfTick(clock.tickOfBarBeat({static_cast<uint32_t>(bar), beat}));
        return true;
    }
    const double seconds = std::strtod(s, &end);
    if (end == s || (*end && std::strcmp(end, "s") != 0) || !(seconds >= 0.0 && seconds < 1e6)) return false;
    frame = std::nearbyint(seconds * clock.sampleRate());
    return true;
}

std::string clockText(double frame, uint32_t sampleRate) {
    // Rounding to tenths before splitting carries into the minutes: 59.96 s becomes 600 tenths and
    // prints as 1:00.0.
    const long tenths = std::lround(frame / (sampleRate / 10.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace vesperine
