// The music of a song source: named patterns and the tracks that play notation on channels.
#pragma once

#include "tools/songsource/note_notation.h"
#include "tools/songsource/song_source.h"
#include "tools/songsource/sound_reader.h"
#include "tools/songsource/timeline.h"
#include "tools/songsource/yaml_reader.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vesperine::songsource {

class TrackReader {
public:
    // Adds channel events to `out`; `events` counts those it holds already (from a MIDI file),
    // which the limit of kMaxSourceEvents includes. Patches are named through `sound`.
    TrackReader(const YamlReader& yaml, const Timeline& timeline, const SoundReader& sound,
                CompiledSong& out, size_t events)
        : yaml_(yaml), timeline_(timeline), sound_(sound), out_(out), events_(events) {}

    // `patterns`: a mapping of names to notation; each is read once, where it is first used.
    void readPatterns(const YAML::Node& node);
    // `tracks`: a list of {channel, patch, play, transpose, position}.
    void readTracks(const YAML::Node& node);

private:
    // Notation text read `depth` levels of groups and patterns deep.
    Part notation(const YAML::Node& n, int depth = 0);
    const Part& pattern(const std::string& name, int depth = 0);

    const YamlReader& yaml_;
    const Timeline& timeline_;
    const SoundReader& sound_;
    CompiledSong& out_;
    size_t events_;  // channel events of the song so far
    std::map<std::string, YAML::Node> patternNodes_;
    std::map<std::string, Part> patterns_;
    std::vector<std::string> patternStack_;
};

}  // namespace vesperine::songsource
