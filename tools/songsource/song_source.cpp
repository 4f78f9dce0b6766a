// Compiles readable song sources (YAML with a compact note notation) into song images: the
// order in which a source's parts are read, and the checks on the song as a whole.
#include "tools/songsource/song_source.h"

#include "tools/songsource/midi_file.h"
#include "tools/songsource/sound_reader.h"
#include "tools/songsource/timeline.h"
#include "tools/songsource/track_reader.h"
#include "tools/songsource/yaml_reader.h"
#include "tools/songwrite/file_bytes.h"

#include <algorithm>
#include <set>

namespace vesperine::songsource {

// Needs extern, and a place outside the unnamed namespace: a const object at namespace scope
// otherwise has internal linkage and could not refer to the generated definition.
extern const char kDefaultBankText[];  // generated from default_bank.yaml

namespace {

// Keeps the slash so that a name can be appended directly: "songs/a.yaml" gives "songs/", while
// "a.yaml" gives "", which leaves the name relative to the working directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Consecutive records of one list may lie at most 2^24 - 1 ticks apart.
void checkGaps(const songwrite::Song& song, const std::string& file) {
    auto check = [&](std::vector<uint32_t> ticks, const std::string& what) {
        std::stable_sort(ticks.begin(), ticks.end());
        // Starting from 0 makes the first record's distance from the song's start count as a gap
        // too. After the sort the unsigned subtraction cannot wrap.
        uint32_t previous = 0;
        for (uint32_t t : ticks) {
            if (t - previous > 0xFFFFFF)
                throw SourceError(file + ": " + what + " has a gap of more than 16777215 ticks before tick " +
                                  std::to_string(t));
            previous = t;
        }
    };
    std::vector<uint32_t> ticks;
    for (const auto& t : song.timing) ticks.push_back(t.tick);
    check(ticks, "the tempo map");
    for (int c = 0; c < 16; ++c) {
        const auto& ch = song.channels[c];
        // Skipping loses nothing, because compile has already refused a channel with other events
        // but no notes.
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

// The channel events of the MIDI file a source names (`midi:`), relative to the source's folder.
// Returns the number of events it added.
size_t readMidi(const YamlReader& yaml, const YAML::Node& node, const YAML::Node& ticksNode,
                CompiledSong& out) {
    const std::string path = directoryOf(yaml.file()) + yaml.scalar(node);
    std::vector<uint8_t> bytes;
    try {
        bytes = songwrite::readFileBytes(path, songwrite::FileKind::Midi);
    } catch (const SourceError& e) {
        yaml.fail(node, e.what());
    }
    MidiImport midi;
    try {
        midi = importMidi(bytes.data(), bytes.size(), path);
    } catch (const SourceError& e) {
        yaml.fail(node, e.what());
    }
    // Only a resolution written in the source can conflict: 96 against a file's 480 fails, while
    // with the key omitted addMidi simply takes over the 480.
    if (ticksNode && midi.song.ticksPerQuarter != out.song.ticksPerQuarter)
        yaml.fail(ticksNode, "ticksPerQuarter differs from the " + std::to_string(midi.song.ticksPerQuarter) +
                                 " of " + path);
    addMidi(out, midi);
    // addMidi has replaced the channels, so this counts the imported events alone, including a
    // drum program change it may have inserted.
    size_t events = 0;
    for (const auto& ch : out.song.channels) {
        events += ch.notes.size() + ch.programs.size() + ch.pitchBends.size();
        for (const auto& k : ch.controllers) events += k.size();
    }
    return events;
}

// Reads one source: every error names the file and the line of the node at fault.
CompiledSong compile(const std::string& text, const std::string& fileName, SourcePart part) {
    const YamlReader yaml(text, fileName);
    const YAML::Node root = yaml.load();
    if (!root.IsMap()) {
        if (root.IsNull()) throw SourceError(fileName + ": empty source");
        yaml.fail(root, "a song source is a mapping of keys such as patches, tracks, patterns");
    }
    yaml.checkKeys(root, {"title", "author", "ticksPerQuarter", "endTime", "tempo", "globals", "patches",
                          "drumPatch", "speech", "patterns", "tracks", "midi"});
    CompiledSong out;
    // The names are not part of the image: a player carries them.
    if (root["title"]) out.title = yaml.scalar(root["title"]);
    if (root["author"]) out.author = yaml.scalar(root["author"]);
    songwrite::Song& song = out.song;
    song.ticksPerQuarter = root["ticksPerQuarter"]
                               ? yaml.integer(root["ticksPerQuarter"], 1, 32767, "ticksPerQuarter")
                               : 96;
    // Patches are read before drumPatch, whose name is looked up among them, and both before
    // readMidi, because addMidi uses the drum program and the patch count.
    SoundReader sound(yaml, out);
    sound.readGlobals(root["globals"]);
    sound.readPatches(root["patches"]);
    if (root["drumPatch"]) {
        const YAML::Node n = root["drumPatch"];
        out.drumProgram = sound.programOf(yaml.scalar(n));
        if (out.drumProgram < 0) yaml.fail(n, "no patch named '" + yaml.scalar(n) + "'");
    }
    sound.readSpeech(root["speech"]);
    // Tempo, patterns, tracks, midi and endTime stay unread in a sound-only compile, though their
    // keys are still permitted above.
    if (part == SourcePart::SoundOnly) return out;

    // The import has to come first: addMidi assigns ticksPerQuarter, timing and channels outright,
    // so a Timeline built earlier would have been given the old resolution, and notes from tracks
    // read earlier would be lost.
    const size_t midiEvents = root["midi"] ? readMidi(yaml, root["midi"], root["ticksPerQuarter"], out) : 0;
    Timeline timeline(yaml, song.ticksPerQuarter);
    timeline.readTempo(root["tempo"], song.timing);
    TrackReader tracks(yaml, timeline, sound, out, midiEvents);
    tracks.readPatterns(root["patterns"]);
    tracks.readTracks(root["tracks"]);
    uint32_t last = 0;
    for (const auto& t : song.timing) last = std::max(last, t.tick);
    for (const auto& ch : song.channels) {
        for (const auto* list : {&ch.notes, &ch.programs, &ch.pitchBends})
            for (const auto& e : *list) last = std::max(last, e.tick);
        for (const auto& k : ch.controllers)
            for (const auto& e : k) last = std::max(last, e.tick);
    }
    // Replaces any end time set by the import: the key wins, and without it the song ends at the
    // tick of its latest record, or at 0 when there is none.
    song.endTime = root["endTime"] ? yaml.integer(root["endTime"], 0, 0xFFFFFFFE, "endTime") : last;
    // Has to wait until both MIDI and tracks are in, since the notes of a channel may come from
    // either.
    for (int c = 0; c < 16; ++c) {
        const auto& ch = song.channels[c];
        bool other = !ch.programs.empty() || !ch.pitchBends.empty();
        for (const auto& k : ch.controllers) other = other || !k.empty();
        if (ch.notes.empty() && other)
            throw SourceError(fileName + ": channel " + std::to_string(c + 1) +
                              " has program changes, controllers or bends but no notes; "
                              "a song image cannot carry that");
    }
    checkGaps(song, fileName);
    return out;
}

}  // namespace

// A SourceError passes through unchanged and a yaml-cpp exception becomes one, so callers have a
// single type to catch for faults in the source.
CompiledSong compileSource(const std::string& text, const std::string& fileName, SourcePart part) {
    try {
        return compile(text, fileName, part);
    } catch (const YAML::Exception& e) {  // a node used in a way its kind does not allow
        const std::string line = e.mark.is_null() ? "" : ":" + std::to_string(e.mark.line + 1);
        throw SourceError(fileName + line + ": " + e.msg);
    }
}

// The path serves both as the name in errors and as the base for a relative `midi` name.
CompiledSong compileSourceFile(const std::string& path, SourcePart part) {
    const std::vector<uint8_t> bytes = songwrite::readFileBytes(path, songwrite::FileKind::Source);
    return compileSource(std::string(bytes.begin(), bytes.end()), path, part);
}

const char* defaultBankSource() { return kDefaultBankText; }

// Compiles the text anew on each call, so a caller that needs the bank often should keep the
// result.
CompiledSong defaultBank() {
    return compileSource(kDefaultBankText, "default bank", SourcePart::SoundOnly);
}

// Replaces resolution, timing, channels and end time rather than merging them, and appends the
// warnings. Set the patches and drumProgram beforehand, since both are read here.
void addMidi(CompiledSong& target, const MidiImport& midi) {
    songwrite::Song& s = target.song;
    s.ticksPerQuarter = midi.song.ticksPerQuarter;
    s.timing = midi.song.timing;
    s.channels = midi.song.channels;
    s.endTime = midi.song.endTime;
    target.warnings.insert(target.warnings.end(), midi.warnings.begin(), midi.warnings.end());
    // Index 9 is MIDI channel 10, the percussion channel of General MIDI.
    songwrite::ChannelEvents& drums = s.channels[9];
    if (target.drumProgram >= 0 && !drums.notes.empty()) {
        const uint8_t p = static_cast<uint8_t>(target.drumProgram);
        // Redirects each program change of the drum channel to the drum patch; one is added at
        // tick 0 if none is there. With drumProgram 5 and a single change at tick 480, the list
        // becomes 5 at 0 and 5 at 480.
        for (auto& e : drums.programs) e.a = p;
        const bool atStart = std::any_of(drums.programs.begin(), drums.programs.end(),
                                         [](const songwrite::Event& e) { return e.tick == 0; });
        if (!atStart) drums.programs.insert(drums.programs.begin(), {0, p, 0});
    }
    const int patches = static_cast<int>(s.patches.size());
    std::set<int> missing;
    for (const auto& ch : s.channels) {
        if (ch.notes.empty()) continue;
        // Notes ahead of the first program change count as using program 0, which is missing only
        // when there are no patches at all.
        if (ch.programs.empty() || ch.programs.front().tick > 0) {
            if (patches == 0) missing.insert(0);
        }
        // Programs index the patches from 0: with 3 patches, changes to 7, 3 and 7 are reported as
        // "3, 7", sorted and without repeats by the set.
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
