// The time of a song source: its meters, positions given as bar and beat, and its tempo map.
#pragma once

#include "tools/songsource/yaml_reader.h"
#include "tools/songwrite/song_writer.h"

#include <cstdint>
#include <vector>

namespace vesperine::songsource {

class Timeline {
public:
    // Bars count in 4/4 until a tempo entry sets another meter.
    Timeline(const YamlReader& yaml, uint32_t ticksPerQuarter)
        : yaml_(yaml), ticksPerQuarter_(ticksPerQuarter) {}

    // The `tempo` list: {bar or tick, bpm or usPerQuarter, meter} in time order, appended to
    // `timing` (which must be empty: a MIDI file's tempo map is not mixed with one).
    void readTempo(const YAML::Node& node, std::vector<songwrite::TimingEvent>& timing);

    // The tick of a position in a mapping: {tick: N} or {bar: N, beat: M} (both counted from 1)
    // in the meters read so far; tick 0 when it gives none.
    uint32_t position(const YAML::Node& n) const;

private:
    struct Meter {
        uint32_t tick;
        uint32_t numerator, denominator;  // denominator as a note value
    };

    const YamlReader& yaml_;
    uint32_t ticksPerQuarter_;
    std::vector<Meter> meters_{{0, 4, 4}};
};

}  // namespace vesperine::songsource
