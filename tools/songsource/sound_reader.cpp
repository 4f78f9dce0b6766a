// The sound of a song source: its global effect parameters, its patches with their modulation
// entries and program numbers, and its speech texts.
#include "tools/songsource/sound_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

namespace vesperine::songsource {

namespace {

// Turns YAML nodes into the byte values a song stores and adds them to the CompiledSong the reader
// was given. readPatches drives the largest part: it starts a patch from the defaults or an
// earlier patch, sends its keys through setPatchKey to paramValue or modList, packs the result
// with patchBody and then settles program numbers. These go into programs_, so programOf can find
// a patch only after readPatches has run. A fault throws and may leave the output partly filled.
const char* const kModSources[] = {"velocity", "cc1", "cc2", "cc3", "cc4", "cc5",
                                   "cc6", "cc7", "env1", "env2", "lfo1", "lfo2", "key"};

const ParamInfo* findParam(const std::string& name) {
    for (const auto& p : patchParams())
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace

// Working state of one patch until patchBody packs it; params is indexed by ParamInfo::index.
// `base` copies the whole struct, so a field added here is inherited too.
struct SoundReader::PatchData {
    std::array<uint8_t, kPatchParamCount> params{};
    uint8_t polyphony = 8;
    std::vector<songwrite::ModEntry> mods;
};

// A parameter value: a number in range or one of the parameter's symbols.
uint8_t SoundReader::paramValue(const YAML::Node& n, const ParamInfo& p, uint32_t hi) const {
    const std::string s = yaml_.scalar(n);
    // A leading digit settles it as a number, so a symbol that began with a digit could not be
    // matched. A signed value such as -1 is not treated as a number.
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])))
        return static_cast<uint8_t>(yaml_.integer(n, 0, hi, p.name));
    if (p.symbols) {
        // A symbol's value is its place in the space-separated list, counted from 0: in `a b c`, c
        // gives 2. Reordering a list therefore changes what existing sources compile to.
        std::istringstream words(p.symbols);
        int i = 0;
        std::string word, list;
        for (; words >> word; ++i) {
            if (word == s) return static_cast<uint8_t>(i);
            list += (list.empty() ? "" : ", ") + word;
        }
        // The tests on p.symbols compare addresses, not text, so the extra spellings work only
        // where the parameter's table entry uses the shared constant itself.
        if (p.symbols == kOnOffSymbols || p.symbols == kCompStereoSymbols) {
            if (s == "true" || s == "yes") return 1;
            if (s == "false" || s == "no") return 0;
        }
        if (s == "centered" && p.symbols == kPolaritySymbols) return 2;
        yaml_.fail(n, p.name + " takes 0.." + std::to_string(hi) + " or one of: " + list + "; not '" +
                          s + "'");
    }
    yaml_.fail(n, p.name + " takes a number 0.." + std::to_string(hi) + ", not '" + s + "'");
}

void SoundReader::readGlobals(const YAML::Node& node) {
    const auto& table = globalParams();
    std::vector<uint8_t>& g = out_.song.globals;
    // Defaults go in first, in table order, even when the source has no globals. The writes below
    // use ParamInfo::index, which relies on the vector being empty on entry and on each index
    // matching its entry's place in the table.
    for (const auto& p : table) g.push_back(p.defaultValue);
    if (!node) return;
    if (!node.IsMap()) yaml_.fail(node, "globals is a mapping of global effect parameters");
    for (const auto& kv : node) {
        const std::string key = yaml_.scalar(kv.first);
        auto it = std::find_if(table.begin(), table.end(),
                               [&](const ParamInfo& p) { return key == p.name; });
        if (it == table.end()) yaml_.fail(kv.first, "unknown global parameter '" + key + "'");
        g[it->index] = paramValue(kv.second, *it, 255);
    }
}

int SoundReader::programOf(const std::string& name) const {
    auto it = programs_.find(name);
    return it == programs_.end() ? -1 : it->second;
}

void SoundReader::setPatchKey(PatchData& d, const std::string& key, const YAML::Node& keyNode,
                              const YAML::Node& value) const {
    if (key == "polyphony") {
        d.polyphony = static_cast<uint8_t>(yaml_.integer(value, 1, 64, "polyphony"));
    } else if (key == "mods") {
        if (!value.IsSequence()) yaml_.fail(value, "mods is a list of {source, amount, destination}");
        // Entries are appended to what d already holds, so a patch with a `base` adds to the
        // inherited modulations and cannot drop them; the limit of 255 covers both together.
        modList(value, d.mods);
        if (d.mods.size() > 255) yaml_.fail(value, "more than 255 modulation entries");
    } else if (value.IsMap()) {
        for (const auto& kv : value) {
            const std::string field = yaml_.scalar(kv.first);
            const ParamInfo* p = findParam(key + "." + field);
            if (!p) yaml_.fail(kv.first, "unknown patch parameter '" + key + "." + field + "'");
            d.params[p->index] = paramValue(kv.second, *p, 127);
        }
    } else {
        const ParamInfo* p = findParam(key);
        if (!p) yaml_.fail(keyNode, "unknown patch parameter '" + key + "'");
        d.params[p->index] = paramValue(value, *p, 127);
    }
}

// Entries in order; {repeat: N, mods: [...]} writes its entries N times over.
void SoundReader::modList(const YAML::Node& list, std::vector<songwrite::ModEntry>& out) const {
    for (const auto& m : list) {
        if (m.IsMap() && m["repeat"]) {
            yaml_.checkKeys(m, {"repeat", "mods"}, "in a repeated group");
            const uint32_t times = yaml_.integer(m["repeat"], 1, 255, "repeat");
            if (!m["mods"] || !m["mods"].IsSequence()) yaml_.fail(m, "a repeated group needs a list of mods");
            std::vector<songwrite::ModEntry> group;
            modList(m["mods"], group);
            // Copying stops once the list has passed 255 entries, which keeps nested repeats from
            // growing it without bound and still leaves it long enough for setPatchKey to reject.
            // A group of 3 repeated 100 times into an empty list stops after 86 copies, at 258.
            for (uint32_t i = 0; i < times && out.size() <= 255; ++i) out.insert(out.end(), group.begin(), group.end());
        } else {
            out.push_back(modEntry(m));
        }
    }
}

songwrite::ModEntry SoundReader::modEntry(const YAML::Node& m) const {
    if (!m.IsMap()) yaml_.fail(m, "a modulation entry is {source: ..., amount: ..., destination: ...}");
    yaml_.checkKeys(m, {"source", "amount", "destination"}, "in a modulation entry");
    if (!m["source"] || !m["amount"] || !m["destination"])
        yaml_.fail(m, "a modulation entry needs source, amount and destination");
    songwrite::ModEntry e;
    const std::string source = yaml_.scalar(m["source"]);
    const auto* begin = std::begin(kModSources);
    const auto* found = std::find(begin, std::end(kModSources), source);
    if (found == std::end(kModSources)) {
        std::string list;
        for (const char* s : kModSources) list += std::string(list.empty() ? "" : ", ") + s;
        yaml_.fail(m["source"], "unknown modulation source '" + source + "'; sources are " + list);
    }
    // The stored number is the place in kModSources: velocity is 0, cc1 is 1, env1 is 8, key is
    // 12. Inserting a source anywhere but at the end renumbers those after it.
    e.source = static_cast<uint8_t>(found - begin);
    e.amount = static_cast<uint8_t>(yaml_.integer(m["amount"], 0, 127, "amount"));
    const std::string dest = yaml_.scalar(m["destination"]);
    const ParamInfo* p = findParam(dest);
    if (!p) yaml_.fail(m["destination"], "unknown modulation destination '" + dest + "'");
    e.destination = static_cast<uint8_t>(p->index);
    return e;
}

// Program numbers: "3", "0-7" or a list of these.
void SoundReader::programList(const YAML::Node& n, std::vector<int>& out) const {
    if (n.IsSequence()) {
        for (const auto& x : n) programList(x, out);
        return;
    }
    const std::string s = yaml_.scalar(n);
    const size_t dash = s.find('-');
    if (dash == std::string::npos) {
        out.push_back(static_cast<int>(yaml_.integer(n, 0, 127, "a program")));
        return;
    }
    // A half that does not parse leaves its number at -1 and so fails the range test below: `-1`
    // leaves a negative, and `3-` leaves b less than a.
    int a = -1, b = -1;
    try {
        a = std::stoi(s.substr(0, dash));
        b = std::stoi(s.substr(dash + 1));
    } catch (const std::exception&) {
    }
    if (a < 0 || b > 127 || a > b) yaml_.fail(n, "a program range is like 0-7 within 0..127, not '" + s + "'");
    for (int p = a; p <= b; ++p) out.push_back(p);
}

void SoundReader::readPatches(const YAML::Node& node) {
    if (!node) return;
    if (!node.IsSequence()) yaml_.fail(node, "patches is a list; the n-th patch is program n unless it says `programs`");
    std::map<std::string, PatchData> byName;
    struct Unplaced { int body; YAML::Node node; };
    std::vector<Unplaced> unplaced;
    std::vector<std::vector<uint8_t>> bodies;
    std::map<int, int> bodyOfProgram;
    std::vector<std::string> names;  // by body
    for (const auto& patch : node) {
        if (!patch.IsMap() || !patch["name"]) yaml_.fail(patch, "a patch is a mapping with a name");
        const std::string name = yaml_.scalar(patch["name"]);
        if (byName.count(name)) yaml_.fail(patch["name"], "a second patch named '" + name + "'");
        PatchData d;
        for (const auto& p : patchParams()) d.params[p.index] = p.defaultValue;
        if (patch["base"]) {
            const std::string base = yaml_.scalar(patch["base"]);
            auto it = byName.find(base);
            if (it == byName.end()) yaml_.fail(patch["base"], "no earlier patch named '" + base + "'");
            // The base replaces the defaults before any key is applied, so it does not matter
            // where `base` stands in the mapping. Since byName holds only patches already read, no
            // cycle can arise. Program numbers are not inherited.
            d = it->second;
        }
        for (const auto& kv : patch) {
            const std::string key = yaml_.scalar(kv.first);
            if (key == "name" || key == "base" || key == "programs") continue;
            setPatchKey(d, key, kv.first, kv.second);
        }
        byName[name] = d;
        std::vector<int> programs;
        if (patch["programs"]) programList(patch["programs"], programs);
        const int body = static_cast<int>(bodies.size());
        bodies.push_back(songwrite::patchBody(d.params, d.polyphony, d.mods));
        // An empty `programs` list, unlike a missing one, keeps the patch out of programs_, so
        // programOf answers -1 and a track that names it fails.
        if (patch["programs"] && programs.empty()) {
            // A template for others to build on: no program of its own.
        } else if (programs.empty()) {
            unplaced.push_back({body, patch});
        } else {
            for (int p : programs) {
                // Catches a clash between two patches and also a number repeated within one list,
                // such as [3, 0-7].
                if (bodyOfProgram.count(p))
                    yaml_.fail(patch["programs"], "program " + std::to_string(p) + " has two patches");
                bodyOfProgram[p] = body;
            }
            programs_[name] = *std::min_element(programs.begin(), programs.end());
        }
        names.push_back(name);
    }
    // Patches without `programs` take the lowest free numbers, in order.
    int next = 0;
    // Runs after all explicit numbers are known, so those win whatever the order: with A
    // unnumbered, B on 0 and C unnumbered, A gets 1 and C gets 2.
    for (const Unplaced& u : unplaced) {
        while (bodyOfProgram.count(next)) ++next;
        if (next > 127) yaml_.fail(u.node, "more than 128 programs");
        bodyOfProgram[next] = u.body;
        programs_[names[u.body]] = next;
    }
    if (bodyOfProgram.empty()) return;
    // The highest number in use sets the length, and each number below it must be taken: 0, 1 and
    // 3 fail at 2. A patch on 0-7 has its body stored eight times, once per program.
    const int count = bodyOfProgram.rbegin()->first + 1;
    out_.patchNames.assign(count, "");
    for (int p = 0; p < count; ++p) {
        auto it = bodyOfProgram.find(p);
        if (it == bodyOfProgram.end())
            yaml_.fail(node, "program " + std::to_string(p) + " has no patch (programs must run from 0 without gaps)");
        out_.song.patches.push_back(bodies[it->second]);
        out_.patchNames[p] = names[it->second];
    }
}

void SoundReader::readSpeech(const YAML::Node& node) {
    if (!node) return;
    if (!node.IsSequence()) yaml_.fail(node, "speech is a list of texts");
    size_t bytes = 4;
    for (const auto& t : node) {
        const std::string s = yaml_.scalar(t);
        for (char c : s)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                yaml_.fail(t, "speech texts are printable ASCII (phoneme names, digits, '!', '_', spaces)");
        // Each text counts 5 bytes beyond its length, on top of 4 for the whole list. So 256 texts
        // of 26 characters take 4 + 256 * 31 = 7940 bytes and pass, while 27 characters each make
        // 8196 and fail.
        bytes += 4 + s.size() + 1;
        out_.song.speech.push_back(s);
    }
    if (out_.song.speech.size() > 256) yaml_.fail(node, "more than 256 speech texts");
    if (bytes > 8191) yaml_.fail(node, "speech texts take " + std::to_string(bytes) + " bytes; at most 8191 fit");
}

}  // namespace vesperine::songsource
