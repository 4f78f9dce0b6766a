// The time of a song source: its meters, positions given as bar and beat, and its tempo map.
#include "tools/songsource/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesperine::songsource {

// Builds the tempo map and the list of meters by which bars and beats become ticks. readTempo
// places each entry with position() before adding that entry's own meter, so its bar is counted in
// the meters set earlier. Tempo and meter carry over in `current`, so an entry that sets one
// repeats the other. Later callers of position() see the meters read so far, so the tempo list has
// to be read before anything else is placed by bar.
void Timeline::readTempo(const YAML::Node& node, std::vector<songwrite::TimingEvent>& timing) {
    if (!node) return;
    if (!node.IsSequence()) yaml_.fail(node, "tempo is a list of {bar or tick, bpm, meter}");
    if (!timing.empty()) yaml_.fail(node, "the tempo map comes from the MIDI file; leave tempo out");
    songwrite::TimingEvent current;
    uint32_t last = 0;
    for (const auto& e : node) {
        if (!e.IsMap()) yaml_.fail(e, "a tempo entry is {bar: N, bpm: B, meter: 3/4}");
        yaml_.checkKeys(e, {"bar", "beat", "tick", "bpm", "usPerQuarter", "meter"}, "in a tempo entry");
        const uint32_t tick = position(e);
        if (tick < last) yaml_.fail(e, "tempo entries must be in time order");
        last = tick;
        if (e["bpm"]) {
            const std::string s = yaml_.scalar(e["bpm"]);
            char* end = nullptr;
            const double bpm = std::strtod(s.c_str(), &end);
            if (*end || !(bpm >= 4 && bpm <= 1000)) yaml_.fail(e["bpm"], "bpm must be a number from 4 to 1000");
            // Microseconds per quarter: 120 bpm gives 500000. The lowest bpm, 4, gives 15000000,
            // still under the 0xFFFFFF limit of usPerQuarter.
            current.tempo = static_cast<uint32_t>(std::llround(60000000.0 / bpm));
        }
        if (e["usPerQuarter"]) current.tempo = yaml_.integer(e["usPerQuarter"], 1, 0xFFFFFF, "usPerQuarter");
        if (e["meter"]) {
            const std::string s = yaml_.scalar(e["meter"]);
            unsigned num = 0, den = 0;
            char tail = 0;
            // A trailing character makes sscanf return 3. The bit test passes powers of two but
            // also 0, which den < 1 catches.
            if (std::sscanf(s.c_str(), "%u/%u%c", &num, &den, &tail) != 2 || num < 1 || num > 64 ||
                (den & (den - 1)) || den < 1 || den > 64)
                yaml_.fail(e["meter"], "a meter is like 4/4 or 6/8");
            current.numerator = static_cast<uint8_t>(num);
            // Stored as a power of two: 6/8 gives 3. meters_ keeps the plain 8.
            current.denominator = static_cast<uint8_t>(__builtin_ctz(den));
            // A meter on the same tick replaces the last one, even the initial 4/4 at tick 0, so
            // the ticks in meters_ strictly rise.
            if (!meters_.empty() && meters_.back().tick == tick) meters_.pop_back();
            meters_.push_back({tick, num, den});
        }
        current.tick = tick;
        timing.push_back(current);
    }
}

uint32_t Timeline::position(const YAML::Node& n) const {
    if (n["tick"]) return yaml_.integer(n["tick"], 0, 0xFFFFFFFE, "tick");
    if (!n["bar"]) return 0;
    const uint32_t bar = yaml_.integer(n["bar"], 1, 100000, "bar");
    const uint32_t beat = n["beat"] ? yaml_.integer(n["beat"], 1, 64, "beat") : 1;
    // With 480 ticks per quarter, 4/4 and then 3/4 from tick 3840, bar 5 beat 2 is two bars of
    // 1920, two of 1440 and one beat of 480: 7200.
    uint64_t tick = 0;
    uint32_t atBar = 1;
    for (size_t i = 0; i < meters_.size(); ++i) {
        const Meter& m = meters_[i];
        tick = std::max<uint64_t>(tick, m.tick);  // a meter set off a bar line starts a bar
        const uint64_t barTicks = 4ull * ticksPerQuarter_ * m.numerator / m.denominator;
        // Bars pass at this meter until the next meter's tick or the wanted bar.
        while (atBar < bar && (i + 1 == meters_.size() || tick + barTicks <= meters_[i + 1].tick)) {
            tick += barTicks;
            ++atBar;
        }
        // A bar that begins where the next meter starts counts that meter's beats.
        const bool nextStartsHere = i + 1 < meters_.size() && meters_[i + 1].tick == tick;
        if (atBar == bar && !nextStartsHere) {
            const uint64_t t = tick + (beat - 1) * (4ull * ticksPerQuarter_ / m.denominator);
            if (t > 0xFFFFFFFE) yaml_.fail(n, "position too late");
            return static_cast<uint32_t>(t);
        }
    }
    yaml_.fail(n, "position too late");
}

}  // namespace vesperine::songsource
