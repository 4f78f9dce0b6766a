// Compiles readable song sources (YAML with a compact note notation) into song images.
#include "tools/songsource/song_source.h"

#include "tools/songsource/midi_file.h"
#include "tools/songsource/note_notation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace vesperine::songsource {

extern const char kDefaultBankText[];  // generated from default_bank.yaml

namespace {

const char* const kModSources[] = {"velocity", "cc1", "cc2", "cc3", "cc4", "cc5",
                                   "cc6", "cc7", "env1", "env2", "lfo1", "lfo2", "key"};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads one source: every error names the file and the line of the node at fault.
class Compiler {
public:
    Compiler(const std::string& text, const std::string& fileName, SourcePart part)
        : text_(text), file_(fileName), part_(part) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
    }

    CompiledSong run() {
        YAML::Node root;
        try {
            root = YAML::Load(text_);
        } catch (const YAML::DeepRecursion& e) {  // its own message is only "bad file"
            throw SourceError(file_ + ":" + std::to_string(e.mark.line + 1) +
                              ": lists and mappings nested more deeply than " + std::to_string(e.depth() - 1) +
                              " levels");
        } catch (const YAML::ParserException& e) {
            throw SourceError(file_ + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
        }
        if (!root.IsMap()) {
            if (root.IsNull()) throw SourceError(file_ + ": empty source");
            fail(root, "a song source is a mapping of keys such as patches, tracks, patterns");
        }
        static const std::set<std::string> kKeys = {
            "title", "author", "ticksPerQuarter", "endTime", "tempo", "globals", "patches",
            "drumPatch", "speech", "patterns", "tracks", "midi"};
        for (const auto& kv : root) {
            const std::string key = scalar(kv.first);
            if (!kKeys.count(key)) fail(kv.first, "unknown key '" + key + "'");
        }
        songwrite::Song& song = out_.song;
        song.ticksPerQuarter = root["ticksPerQuarter"]
                                   ? integer(root["ticksPerQuarter"], 1, 32767, "ticksPerQuarter")
                                   : 96;
        readGlobals(root["globals"]);
        readPatches(root["patches"]);
        if (root["drumPatch"]) {
            const YAML::Node n = root["drumPatch"];
            out_.drumProgram = programOf(scalar(n));
            if (out_.drumProgram < 0) fail(n, "no patch named '" + scalar(n) + "'");
        }
        readSpeech(root["speech"]);
        if (part_ == SourcePart::Everything) {
            if (root["midi"]) readMidi(root["midi"], root["ticksPerQuarter"]);
            readTempo(root["tempo"]);
            readPatterns(root["patterns"]);
            readTracks(root["tracks"]);
            uint32_t last = 0;
            for (const auto& t : song.timing) last = std::max(last, t.tick);
            for (const auto& ch : song.channels) {
                for (const auto* list : {&ch.notes, &ch.programs, &ch.pitchBends})
                    for (const auto& e : *list) last = std::max(last, e.tick);
                for (const auto& k : ch.controllers)
                    for (const auto& e : k) last = std::max(last, e.tick);
            }
            song.endTime = root["endTime"] ? integer(root["endTime"], 0, 0xFFFFFFFE, "endTime") : last;
            for (int c = 0; c < 16; ++c) {
                const auto& ch = song.channels[c];
                bool other = !ch.programs.empty() || !ch.pitchBends.empty();
                for (const auto& k : ch.controllers) other = other || !k.empty();
                if (ch.notes.empty() && other)
                    throw SourceError(file_ + ": channel " + std::to_string(c + 1) +
                                      " has program changes, controllers or bends but no notes; "
                                      "a song image cannot carry that");
            }
            checkGaps();
        }
        return std::move(out_);
    }

private:
    const std::string& text_;
    std::string file_;
    SourcePart part_;
    std::vector<std::string> lines_;
    CompiledSong out_;
    std::map<std::string, int> programs_;               // patch name -> first program
    std::map<std::string, YAML::Node> patternNodes_;
    std::map<std::string, Part> patterns_;
    std::vector<std::string> patternStack_;
    size_t events_ = 0;  // channel events of the song so far
    struct Meter { uint32_t tick; uint32_t numerator, denominator; };  // denominator as a note value
    std::vector<Meter> meters_{{0, 4, 4}};

    [[noreturn]] void fail(const YAML::Node& n, const std::string& what) const {
        throw SourceError(file_ + ":" + std::to_string(n.Mark().line + 1) + ": " + what);
    }

    std::string scalar(const YAML::Node& n) const {
        if (!n.IsScalar()) fail(n, "expected a single value here");
        return n.Scalar();
    }

    uint32_t integer(const YAML::Node& n, uint32_t lo, uint32_t hi, const std::string& what) const {
        const std::string s = scalar(n);
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
        if (s.empty() || s[0] == '-' || s[0] == '+' || *end || errno || v < lo || v > hi)
            fail(n, what + " must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not '" + s + "'");
        return static_cast<uint32_t>(v);
    }

    // A parameter value: a number in range or one of the parameter's symbols.
    uint8_t paramValue(const YAML::Node& n, const ParamInfo& p, uint32_t hi) const {
        const std::string s = scalar(n);
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])))
            return static_cast<uint8_t>(integer(n, 0, hi, p.name));
        if (p.symbols) {
            std::istringstream words(p.symbols);
            int i = 0;
            std::string word, list;
            for (; words >> word; ++i) {
                if (word == s) return static_cast<uint8_t>(i);
                list += (list.empty() ? "" : ", ") + word;
            }
            if (p.symbols == kOnOffSymbols || p.symbols == kCompStereoSymbols) {
                if (s == "true" || s == "yes") return 1;
                if (s == "false" || s == "no") return 0;
            }
            if (s == "centered" && p.symbols == kPolaritySymbols) return 2;
            fail(n, p.name + " takes 0.." + std::to_string(hi) + " or one of: " + list +
                        "; not '" + s + "'");
        }
        fail(n, p.name + " takes a number 0.." + std::to_string(hi) + ", not '" + s + "'");
    }

    void readGlobals(const YAML::Node& node) {
        const auto& table = globalParams();
        std::vector<uint8_t>& g = out_.song.globals;
        for (const auto& p : table) g.push_back(p.defaultValue);
        if (!node) return;
        if (!node.IsMap()) fail(node, "globals is a mapping of global effect parameters");
        for (const auto& kv : node) {
            const std::string key = scalar(kv.first);
            auto it = std::find_if(table.begin(), table.end(),
                                   [&](const ParamInfo& p) { return key == p.name; });
            if (it == table.end()) fail(kv.first, "unknown global parameter '" + key + "'");
            g[it->index] = paramValue(kv.second, *it, 255);
        }
    }

    int programOf(const std::string& name) const {
        auto it = programs_.find(name);
        return it == programs_.end() ? -1 : it->second;
    }

    const ParamInfo* findParam(const std::string& name) const {
        for (const auto& p : patchParams())
            if (name == p.name) return &p;
        return nullptr;
    }

    struct PatchData {
        std::array<uint8_t, kPatchParamCount> params{};
        uint8_t polyphony = 8;
        std::vector<songwrite::ModEntry> mods;
    };

    void setPatchKey(PatchData& d, const std::string& key, const YAML::Node& keyNode,
                     const YAML::Node& value) {
        if (key == "polyphony") {
            d.polyphony = static_cast<uint8_t>(integer(value, 1, 64, "polyphony"));
        } else if (key == "mods") {
            if (!value.IsSequence()) fail(value, "mods is a list of {source, amount, destination}");
            modList(value, d.mods);
            if (d.mods.size() > 255) fail(value, "more than 255 modulation entries");
        } else if (value.IsMap()) {
            for (const auto& kv : value) {
                const std::string field = scalar(kv.first);
                const ParamInfo* p = findParam(key + "." + field);
                if (!p) fail(kv.first, "unknown patch parameter '" + key + "." + field + "'");
                d.params[p->index] = paramValue(kv.second, *p, 127);
            }
        } else {
            const ParamInfo* p = findParam(key);
            if (!p) fail(keyNode, "unknown patch parameter '" + key + "'");
            d.params[p->index] = paramValue(value, *p, 127);
        }
    }

    // Entries in order; {repeat: N, mods: [...]} writes its entries N times over.
    void modList(const YAML::Node& list, std::vector<songwrite::ModEntry>& out) const {
        for (const auto& m : list) {
            if (m.IsMap() && m["repeat"]) {
                for (const auto& kv : m) {
                    const std::string k = scalar(kv.first);
                    if (k != "repeat" && k != "mods") fail(kv.first, "unknown key '" + k + "' in a repeated group");
                }
                const uint32_t times = integer(m["repeat"], 1, 255, "repeat");
                if (!m["mods"] || !m["mods"].IsSequence()) fail(m, "a repeated group needs a list of mods");
                std::vector<songwrite::ModEntry> group;
                modList(m["mods"], group);
                for (uint32_t i = 0; i < times && out.size() <= 255; ++i) out.insert(out.end(), group.begin(), group.end());
            } else {
                out.push_back(modEntry(m));
            }
        }
    }

    songwrite::ModEntry modEntry(const YAML::Node& m) const {
        if (!m.IsMap()) fail(m, "a modulation entry is {source: ..., amount: ..., destination: ...}");
        for (const auto& kv : m) {
            const std::string k = scalar(kv.first);
            if (k != "source" && k != "amount" && k != "destination")
                fail(kv.first, "unknown key '" + k + "' in a modulation entry");
        }
        if (!m["source"] || !m["amount"] || !m["destination"])
            fail(m, "a modulation entry needs source, amount and destination");
        songwrite::ModEntry e;
        const std::string source = scalar(m["source"]);
        const auto* begin = std::begin(kModSources);
        const auto* found = std::find(begin, std::end(kModSources), source);
        if (found == std::end(kModSources)) {
            std::string list;
            for (const char* s : kModSources) list += std::string(list.empty() ? "" : ", ") + s;
            fail(m["source"], "unknown modulation source '" + source + "'; sources are " + list);
        }
        e.source = static_cast<uint8_t>(found - begin);
        e.amount = static_cast<uint8_t>(integer(m["amount"], 0, 127, "amount"));
        const std::string dest = scalar(m["destination"]);
        const ParamInfo* p = findParam(dest);
        if (!p) fail(m["destination"], "unknown modulation destination '" + dest + "'");
        e.destination = static_cast<uint8_t>(p->index);
        return e;
    }

    // Program numbers: "3", "0-7" or a list of these.
    void programList(const YAML::Node& n, std::vector<int>& out) const {
        if (n.IsSequence()) {
            for (const auto& x : n) programList(x, out);
            return;
        }
        const std::string s = scalar(n);
        const size_t dash = s.find('-');
        if (dash == std::string::npos) {
            out.push_back(static_cast<int>(integer(n, 0, 127, "a program")));
            return;
        }
        int a = -1, b = -1;
        try {
            a = std::stoi(s.substr(0, dash));
            b = std::stoi(s.substr(dash + 1));
        } catch (const std::exception&) {
        }
        if (a < 0 || b > 127 || a > b) fail(n, "a program range is like 0-7 within 0..127, not '" + s + "'");
        for (int p = a; p <= b; ++p) out.push_back(p);
    }

    void readPatches(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsSequence()) fail(node, "patches is a list; the n-th patch is program n unless it says `programs`");
        std::map<std::string, PatchData> byName;
        struct Unplaced { int body; YAML::Node node; };
        std::vector<Unplaced> unplaced;
        std::vector<std::vector<uint8_t>> bodies;
        std::map<int, int> bodyOfProgram;
        for (const auto& patch : node) {
            if (!patch.IsMap() || !patch["name"]) fail(patch, "a patch is a mapping with a name");
            const std::string name = scalar(patch["name"]);
            if (byName.count(name)) fail(patch["name"], "a second patch named '" + name + "'");
            PatchData d;
            for (const auto& p : patchParams()) d.params[p.index] = p.defaultValue;
            if (patch["base"]) {
                const std::string base = scalar(patch["base"]);
                auto it = byName.find(base);
                if (it == byName.end()) fail(patch["base"], "no earlier patch named '" + base + "'");
                d = it->second;
            }
            for (const auto& kv : patch) {
                const std::string key = scalar(kv.first);
                if (key == "name" || key == "base" || key == "programs") continue;
                setPatchKey(d, key, kv.first, kv.second);
            }
            byName[name] = d;
            std::vector<int> programs;
            if (patch["programs"]) programList(patch["programs"], programs);
            const int body = static_cast<int>(bodies.size());
            bodies.push_back(songwrite::patchBody(d.params, d.polyphony, d.mods));
            if (patch["programs"] && programs.empty()) {
                // A template for others to build on: no program of its own.
            } else if (programs.empty()) {
                unplaced.push_back({body, patch});
            } else {
                for (int p : programs) {
                    if (bodyOfProgram.count(p))
                        fail(patch["programs"], "program " + std::to_string(p) + " has two patches");
                    bodyOfProgram[p] = body;
                }
                programs_[name] = *std::min_element(programs.begin(), programs.end());
            }
            names_.push_back(name);
        }
        // Patches without `programs` take the lowest free numbers, in order.
        int next = 0;
        for (const Unplaced& u : unplaced) {
            while (bodyOfProgram.count(next)) ++next;
            if (next > 127) fail(u.node, "more than 128 programs");
            bodyOfProgram[next] = u.body;
            programs_[names_[u.body]] = next;
        }
        if (bodyOfProgram.empty()) return;
        const int count = bodyOfProgram.rbegin()->first + 1;
        out_.patchNames.assign(count, "");
        for (int p = 0; p < count; ++p) {
            auto it = bodyOfProgram.find(p);
            if (it == bodyOfProgram.end())
                fail(node, "program " + std::to_string(p) + " has no patch (programs must run from 0 without gaps)");
            out_.song.patches.push_back(bodies[it->second]);
            out_.patchNames[p] = names_[it->second];
        }
    }
    std::vector<std::string> names_;

    void readSpeech(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsSequence()) fail(node, "speech is a list of texts");
        size_t bytes = 4;
        for (const auto& t : node) {
            const std::string s = scalar(t);
            for (char c : s)
                if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                    fail(t, "speech texts are printable ASCII (phoneme names, digits, '!', '_', spaces)");
            bytes += 4 + s.size() + 1;
            out_.song.speech.push_back(s);
        }
        if (out_.song.speech.size() > 256) fail(node, "more than 256 speech texts");
        if (bytes > 8191) fail(node, "speech texts take " + std::to_string(bytes) + " bytes; at most 8191 fit");
    }

    void readMidi(const YAML::Node& node, const YAML::Node& ticksNode) {
        const std::string path = directoryOf(file_) + scalar(node);
        std::vector<uint8_t> bytes;
        try {
            bytes = readFileBytes(path, FileKind::Midi);
        } catch (const SourceError& e) {
            fail(node, e.what());
        }
        MidiImport midi;
        try {
            midi = importMidi(bytes.data(), bytes.size(), path);
        } catch (const SourceError& e) {
            fail(node, e.what());
        }
        if (ticksNode && midi.song.ticksPerQuarter != out_.song.ticksPerQuarter)
            fail(ticksNode, "ticksPerQuarter differs from the " + std::to_string(midi.song.ticksPerQuarter) +
                                " of " + path);
        addMidi(out_, midi);
        for (const auto& ch : out_.song.channels) {
            events_ += ch.notes.size() + ch.programs.size() + ch.pitchBends.size();
            for (const auto& k : ch.controllers) events_ += k.size();
        }
    }

    // A position: {tick: N} or {bar: N, beat: M} (both counted from 1) in the meters so far.
    uint32_t position(const YAML::Node& n) const {
        if (n["tick"]) return integer(n["tick"], 0, 0xFFFFFFFE, "tick");
        if (!n["bar"]) return 0;
        const uint32_t bar = integer(n["bar"], 1, 100000, "bar");
        const uint32_t beat = n["beat"] ? integer(n["beat"], 1, 64, "beat") : 1;
        uint64_t tick = 0;
        uint32_t atBar = 1;
        for (size_t i = 0; i < meters_.size(); ++i) {
            const Meter& m = meters_[i];
            tick = std::max<uint64_t>(tick, m.tick);  // a meter set off a bar line starts a bar
            const uint64_t barTicks = 4ull * out_.song.ticksPerQuarter * m.numerator / m.denominator;
            // Bars pass at this meter until the next meter's tick or the wanted bar.
            while (atBar < bar && (i + 1 == meters_.size() || tick + barTicks <= meters_[i + 1].tick)) {
                tick += barTicks;
                ++atBar;
            }
            if (atBar == bar) {
                const uint64_t t = tick + (beat - 1) * (4ull * out_.song.ticksPerQuarter / m.denominator);
                if (t > 0xFFFFFFFE) fail(n, "position too late");
                return static_cast<uint32_t>(t);
            }
        }
        fail(n, "position too late");
    }

    void readTempo(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsSequence()) fail(node, "tempo is a list of {bar or tick, bpm, meter}");
        if (!out_.song.timing.empty()) fail(node, "the tempo map comes from the MIDI file; leave tempo out");
        songwrite::TimingEvent current;
        uint32_t last = 0;
        for (const auto& e : node) {
            if (!e.IsMap()) fail(e, "a tempo entry is {bar: N, bpm: B, meter: 3/4}");
            for (const auto& kv : e) {
                const std::string k = scalar(kv.first);
                if (k != "bar" && k != "beat" && k != "tick" && k != "bpm" && k != "usPerQuarter" && k != "meter")
                    fail(kv.first, "unknown key '" + k + "' in a tempo entry");
            }
            const uint32_t tick = position(e);
            if (tick < last) fail(e, "tempo entries must be in time order");
            last = tick;
            if (e["bpm"]) {
                const std::string s = scalar(e["bpm"]);
                char* end = nullptr;
                const double bpm = std::strtod(s.c_str(), &end);
                if (*end || !(bpm >= 4 && bpm <= 1000)) fail(e["bpm"], "bpm must be a number from 4 to 1000");
                current.tempo = static_cast<uint32_t>(std::llround(60000000.0 / bpm));
            }
            if (e["usPerQuarter"]) current.tempo = integer(e["usPerQuarter"], 1, 0xFFFFFF, "usPerQuarter");
            if (e["meter"]) {
                const std::string s = scalar(e["meter"]);
                unsigned num = 0, den = 0;
                char tail = 0;
                if (std::sscanf(s.c_str(), "%u/%u%c", &num, &den, &tail) != 2 || num < 1 || num > 64 ||
                    (den & (den - 1)) || den < 1 || den > 64)
                    fail(e["meter"], "a meter is like 4/4 or 6/8");
                current.numerator = static_cast<uint8_t>(num);
                current.denominator = static_cast<uint8_t>(__builtin_ctz(den));
                if (!meters_.empty() && meters_.back().tick == tick) meters_.pop_back();
                meters_.push_back({tick, num, den});
            }
            current.tick = tick;
            out_.song.timing.push_back(current);
        }
    }

    // The line and column in the file of byte `offset` of a scalar's text.
    std::string where(const YAML::Node& n, const std::string& text, size_t offset) const {
        const int line = n.Mark().line, column = n.Mark().column;
        size_t lineInText = 0, lineStart = 0;
        for (size_t i = 0; i < offset && i < text.size(); ++i)
            if (text[i] == '\n') ++lineInText, lineStart = i + 1;
        const std::string& raw = line >= 0 && static_cast<size_t>(line) < lines_.size() ? lines_[line] : std::string();
        const char indicator = static_cast<size_t>(column) < raw.size() ? raw[column] : ' ';
        if (indicator == '|') {  // literal block: text lines are file lines
            const size_t fileLine = line + 1 + lineInText;
            size_t indent = 0;
            if (fileLine < lines_.size())
                while (indent < lines_[fileLine].size() && lines_[fileLine][indent] == ' ') ++indent;
            return std::to_string(fileLine + 1) + ":" + std::to_string(indent + offset - lineStart + 1);
        }
        if (lineInText == 0) {
            const int quote = indicator == '"' || indicator == '\'' ? 1 : 0;
            return std::to_string(line + 1) + ":" + std::to_string(column + quote + offset + 1);
        }
        return std::to_string(line + 1);
    }

    // Notation text read `depth` levels of groups and patterns deep.
    Part notation(const YAML::Node& n, int depth = 0) {
        const std::string text = scalar(n);
        NotationContext context;
        context.ticksPerQuarter = out_.song.ticksPerQuarter;
        context.depth = depth;
        context.pattern = [this](const std::string& name, int at) -> const Part& { return pattern(name, at); };
        context.program = [this](const std::string& name) { return programOf(name); };
        try {
            return parseNotation(text, context);
        } catch (const NotationError& e) {
            size_t end = e.offset;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            std::string token = text.substr(std::min(e.offset, text.size()), end - std::min(e.offset, text.size()));
            if (token.size() > 40) token = token.substr(0, 32) + "...";  // the message stays one short line
            throw SourceError(file_ + ":" + where(n, text, e.offset) + ": " + e.what() +
                              (token.empty() ? "" : " (at '" + token + "')"));
        }
    }

    const Part& pattern(const std::string& name, int depth = 0) {
        auto done = patterns_.find(name);
        if (done != patterns_.end()) return done->second;
        auto node = patternNodes_.find(name);
        if (node == patternNodes_.end()) throw NotationError(0, "no pattern named '" + name + "'");
        if (std::find(patternStack_.begin(), patternStack_.end(), name) != patternStack_.end())
            throw NotationError(0, "pattern '" + name + "' contains itself");
        patternStack_.push_back(name);
        Part p = notation(node->second, depth);
        patternStack_.pop_back();
        return patterns_[name] = std::move(p);
    }

    void readPatterns(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsMap()) fail(node, "patterns is a mapping from names to notation");
        for (const auto& kv : node) {
            const std::string name = scalar(kv.first);
            for (char c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                    fail(kv.first, "pattern names are letters, digits and '_'");
            patternNodes_[name] = kv.second;
        }
        for (const auto& kv : node) pattern(scalar(kv.first));
    }

    void readTracks(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsSequence()) fail(node, "tracks is a list of {channel, patch, play}");
        for (const auto& t : node) {
            if (!t.IsMap() || !t["channel"] || !t["play"]) fail(t, "a track needs a channel and something to play");
            for (const auto& kv : t) {
                const std::string k = scalar(kv.first);
                if (k != "channel" && k != "patch" && k != "play" && k != "transpose" && k != "bar" &&
                    k != "beat" && k != "tick")
                    fail(kv.first, "unknown key '" + k + "' in a track");
            }
            const int channel = static_cast<int>(integer(t["channel"], 1, 16, "channel")) - 1;
            const uint32_t start = position(t);
            int transpose = 0;
            if (t["transpose"]) {
                const std::string s = scalar(t["transpose"]);
                try {
                    size_t used = 0;
                    transpose = std::stoi(s, &used);
                    if (used != s.size() || transpose < -127 || transpose > 127) throw std::exception();
                } catch (const std::exception&) {
                    fail(t["transpose"], "transpose is -127..127 semitones");
                }
            }
            songwrite::ChannelEvents& ch = out_.song.channels[channel];
            if (t["patch"]) {
                const std::string p = scalar(t["patch"]);
                const int program = programOf(p);
                if (program < 0) fail(t["patch"], "no patch named '" + p + "'");
                ch.programs.push_back({start, static_cast<uint8_t>(program), 0});
            }
            const Part part = notation(t["play"]);
            if (events_ + part.events.size() > kMaxSourceEvents)
                fail(t["play"], "the tracks produce more than " + std::to_string(kMaxSourceEvents) + " events");
            events_ += part.events.size();
            for (const PartEvent& e : part.events) {
                if (static_cast<uint64_t>(e.tick) + start > 0xFFFFFFFE) fail(t, "the track runs past the last tick");
                const uint32_t tick = e.tick + start;
                switch (e.kind) {
                    case PartEvent::Kind::NoteOn:
                    case PartEvent::Kind::NoteOff: {
                        const int key = e.a + transpose;
                        if (key < 0 || key > 127) fail(t["transpose"], "transpose takes a note outside 0..127");
                        ch.notes.push_back({tick, static_cast<uint8_t>(key),
                                            e.kind == PartEvent::Kind::NoteOn ? e.b : uint8_t{0}});
                        break;
                    }
                    case PartEvent::Kind::Program: ch.programs.push_back({tick, e.a, 0}); break;
                    case PartEvent::Kind::Controller: ch.controllers[e.a - 1].push_back({tick, e.b, 0}); break;
                    case PartEvent::Kind::PitchBend: ch.pitchBends.push_back({tick, e.a, e.b}); break;
                }
            }
        }
    }

    // Consecutive records of one list may lie at most 2^24 - 1 ticks apart.
    void checkGaps() const {
        auto check = [&](std::vector<uint32_t> ticks, const std::string& what) {
            std::stable_sort(ticks.begin(), ticks.end());
            uint32_t previous = 0;
            for (uint32_t t : ticks) {
                if (t - previous > 0xFFFFFF)
                    throw SourceError(file_ + ": " + what + " has a gap of more than 16777215 ticks before tick " +
                                      std::to_string(t));
                previous = t;
            }
        };
        std::vector<uint32_t> ticks;
        for (const auto& t : out_.song.timing) ticks.push_back(t.tick);
        check(ticks, "the tempo map");
        for (int c = 0; c < 16; ++c) {
            const auto& ch = out_.song.channels[c];
            if (ch.notes.empty()) continue;
            auto ticksOf = [](const std::vector<songwrite::Event>& l) {
                std::vector<uint32_t> v;
                for (const auto& e : l) v.push_back(e.tick);
                return v;
            };
            const std::string name = "channel " + std::to_string(c + 1);
            check(ticksOf(ch.notes), name + " notes");
            check(ticksOf(ch.programs), name + " program changes");
            check(ticksOf(ch.pitchBends), name + " pitch bends");
            for (int k = 0; k < 7; ++k) check(ticksOf(ch.controllers[k]), name + " controller " + std::to_string(k + 1));
        }
    }
};

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind) {
    const size_t limit = kind == FileKind::SongImage ? kMaxSongImageBytes
                       : kind == FileKind::Midi      ? kMaxMidiBytes
                                                     : kMaxSourceBytes;
    const char* what = kind == FileKind::SongImage ? "a song image"
                     : kind == FileKind::Midi      ? "a MIDI file"
                                                   : "a song source";
    // Non-blocking, so that opening a FIFO does not wait for a writer; the checks come first.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SourceError(path + ": " + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw SourceError(path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw SourceError(path + ": not a regular file; " + what + " is read only from a regular file");
    const auto tooLarge = [&] {
        return SourceError(path + ": larger than " + std::to_string(limit >> 20) + " MiB, the most " + what +
                           " may hold");
    };
    if (static_cast<uint64_t>(info.st_size) > limit) throw tooLarge();
    // The file may grow while it is read: never more than the limit.
    std::vector<uint8_t> out(static_cast<size_t>(info.st_size));
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (out.size() > limit) throw tooLarge();
            out.resize(std::min(limit + 1, out.size() + 65536));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SourceError(path + ": " + std::strerror(errno));
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > limit) throw tooLarge();
    out.resize(used);
    return out;
}

CompiledSong compileSource(const std::string& text, const std::string& fileName, SourcePart part) {
    try {
        return Compiler(text, fileName, part).run();
    } catch (const YAML::Exception& e) {  // a node used in a way its kind does not allow
        const std::string line = e.mark.is_null() ? "" : ":" + std::to_string(e.mark.line + 1);
        throw SourceError(fileName + line + ": " + e.msg);
    }
}

CompiledSong compileSourceFile(const std::string& path, SourcePart part) {
    const std::vector<uint8_t> bytes = readFileBytes(path, FileKind::Source);
    return compileSource(std::string(bytes.begin(), bytes.end()), path, part);
}

const char* defaultBankSource() { return kDefaultBankText; }

CompiledSong defaultBank() {
    return compileSource(kDefaultBankText, "default bank", SourcePart::SoundOnly);
}

void addMidi(CompiledSong& target, const MidiImport& midi) {
    songwrite::Song& s = target.song;
    s.ticksPerQuarter = midi.song.ticksPerQuarter;
    s.timing = midi.song.timing;
    s.channels = midi.song.channels;
    s.endTime = midi.song.endTime;
    target.warnings.insert(target.warnings.end(), midi.warnings.begin(), midi.warnings.end());
    songwrite::ChannelEvents& drums = s.channels[9];
    if (target.drumProgram >= 0 && !drums.notes.empty()) {
        const uint8_t p = static_cast<uint8_t>(target.drumProgram);
        for (auto& e : drums.programs) e.a = p;
        const bool atStart = std::any_of(drums.programs.begin(), drums.programs.end(),
                                         [](const songwrite::Event& e) { return e.tick == 0; });
        if (!atStart) drums.programs.insert(drums.programs.begin(), {0, p, 0});
    }
    const int patches = static_cast<int>(s.patches.size());
    std::set<int> missing;
    for (const auto& ch : s.channels) {
        if (ch.notes.empty()) continue;
        if (ch.programs.empty() || ch.programs.front().tick > 0) {
            if (patches == 0) missing.insert(0);
        }
        for (const auto& e : ch.programs)
            if (e.a >= patches) missing.insert(e.a);
    }
    if (!missing.empty()) {
        std::string list;
        for (int p : missing) list += (list.empty() ? "" : ", ") + std::to_string(p);
        target.warnings.push_back("programs without a patch (those channels stay silent): " + list);
    }
}

}  // namespace vesperine::songsource
