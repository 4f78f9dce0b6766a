// The sound of a song source: its global effect parameters, its patches with their modulation
// entries and program numbers, and its speech texts.
#pragma once

#include "tools/songsource/param_names.h"
#include "tools/songsource/song_source.h"
#include "tools/songsource/yaml_reader.h"

#include <map>
#include <string>
#include <vector>

namespace vesperine::songsource {

class SoundReader {
public:
    // Writes into `out`: the song's globals, patches and speech, and the patch names.
    SoundReader(const YamlReader& yaml, CompiledSong& out) : yaml_(yaml), out_(out) {}

    // `globals`: a mapping of global parameter names to values; every other one keeps its
    // default.
    void readGlobals(const YAML::Node& node);
    // `patches`: a list of patches, each with a name, perhaps a `base` patch it starts from,
    // `programs`, `polyphony`, `mods` and parameters (flat or grouped by unit).
    void readPatches(const YAML::Node& node);
    // `speech`: a list of phoneme texts.
    void readSpeech(const YAML::Node& node);

    // The lowest program of the patch of that name, or -1 when there is none.
    int programOf(const std::string& name) const;

private:
    struct PatchData;

    uint8_t paramValue(const YAML::Node& n, const ParamInfo& p, uint32_t hi) const;
    void setPatchKey(PatchData& d, const std::string& key, const YAML::Node& keyNode,
                     const YAML::Node& value) const;
    void modList(const YAML::Node& list, std::vector<songwrite::ModEntry>& out) const;
    songwrite::ModEntry modEntry(const YAML::Node& m) const;
    void programList(const YAML::Node& n, std::vector<int>& out) const;

    const YamlReader& yaml_;
    CompiledSong& out_;
    std::map<std::string, int> programs_;  // patch name -> first program
};

}  // namespace vesperine::songsource
