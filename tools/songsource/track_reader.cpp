// The music of a song source: named patterns and the tracks that play notation on channels.
#include "tools/songsource/track_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>

namespace vesperine::songsource {

// Parses notation into parts and spreads their events over the song's channels. readPatterns fills
// patterns_ through pattern(), and readTracks parses each track's text, shifts it by start tick
// and transposition and appends it to the channel. Notation and patterns call each other: the
// parser asks for a pattern by name through a callback, and pattern() parses that text with
// notation() in turn. Patches and tempo have to be read first, since names and positions are
// looked up at once.
Part TrackReader::notation(const YAML::Node& n, int depth) {
    const std::string text = yaml_.scalar(n);
    NotationContext context;
    context.ticksPerQuarter = out_.song.ticksPerQuarter;
    context.depth = depth;
    context.pattern = [this](const std::string& name, int at) -> const Part& { return pattern(name, at); };
    context.program = [this](const std::string& name) { return sound_.programOf(name); };
    try {
        return parseNotation(text, context);
    } catch (const NotationError& e) {
        // The token runs from the fault to the next whitespace. The offset is clamped to the
        // text's length because substr throws on a start beyond the end.
        size_t end = e.offset;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        std::string token = text.substr(std::min(e.offset, text.size()), end - std::min(e.offset, text.size()));
        if (token.size() > 40) token = token.substr(0, 32) + "...";  // the message stays one short line
        throw SourceError(yaml_.file() + ":" + yaml_.where(n, text, e.offset) + ": " + e.what() +
                          (token.empty() ? "" : " (at '" + token + "')"));
    }
}

// Parses a pattern on first use and keeps the result. A pattern still being parsed is not in
// patterns_ yet but is on patternStack_, which is how a loop shows: if a plays b and b plays a,
// the second request for a finds it on the stack. The NotationErrors thrown here gain their file
// position in the notation() call that asked for the pattern.
const Part& TrackReader::pattern(const std::string& name, int depth) {
    auto done = patterns_.find(name);
    if (done != patterns_.end()) return done->second;
    auto node = patternNodes_.find(name);
    if (node == patternNodes_.end()) throw NotationError(0, "no pattern named '" + name + "'");
    if (std::find(patternStack_.begin(), patternStack_.end(), name) != patternStack_.end())
        throw NotationError(0, "pattern '" + name + "' contains itself");
    patternStack_.push_back(name);
    Part p = notation(node->second, depth);
    patternStack_.pop_back();
    // References into a std::map stay valid as entries are added, so the parser may hold this one
    // while other patterns are read.
    return patterns_[name] = std::move(p);
}

void TrackReader::readPatterns(const YAML::Node& node) {
    if (!node) return;
    if (!node.IsMap()) yaml_.fail(node, "patterns is a mapping from names to notation");
    for (const auto& kv : node) {
        const std::string name = yaml_.scalar(kv.first);
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                yaml_.fail(kv.first, "pattern names are letters, digits and '_'");
        patternNodes_[name] = kv.second;
    }
    // Starts only once all names are registered, so a pattern may use one defined further down.
    // Parsing them all also reports faults in patterns that no track plays.
    for (const auto& kv : node) pattern(yaml_.scalar(kv.first));
}

void TrackReader::readTracks(const YAML::Node& node) {
    if (!node) return;
    if (!node.IsSequence()) yaml_.fail(node, "tracks is a list of {channel, patch, play}");
    for (const auto& t : node) {
        if (!t.IsMap() || !t["channel"] || !t["play"]) yaml_.fail(t, "a track needs a channel and something to play");
        yaml_.checkKeys(t, {"channel", "patch", "play", "transpose", "bar", "beat", "tick"}, "in a track");
        const int channel = static_cast<int>(yaml_.integer(t["channel"], 1, 16, "channel")) - 1;
        const uint32_t start = timeline_.position(t);
        int transpose = 0;
        if (t["transpose"]) {
            const std::string s = yaml_.scalar(t["transpose"]);
            try {
                size_t used = 0;
                transpose = std::stoi(s, &used);
                // stoi stops at the first character it cannot use, so `used` is needed to reject
                // text like 12a. The throw shares the handler for stoi's own failures.
                if (used != s.size() || transpose < -127 || transpose > 127) throw std::exception();
            } catch (const std::exception&) {
                yaml_.fail(t["transpose"], "transpose is -127..127 semitones");
            }
        }
        songwrite::ChannelEvents& ch = out_.song.channels[channel];
        if (t["patch"]) {
            const std::string p = yaml_.scalar(t["patch"]);
            const int program = sound_.programOf(p);
            if (program < 0) yaml_.fail(t["patch"], "no patch named '" + p + "'");
            // Goes in ahead of the notation's events, so a program change in the notation at the
            // same tick comes after it in the list.
            ch.programs.push_back({start, static_cast<uint8_t>(program), 0});
        }
        const Part part = notation(t["play"]);
        // Checked before anything of this part is appended; events_ runs on across tracks and
        // starts from the count given to the constructor.
        if (events_ + part.events.size() > kMaxSourceEvents)
            yaml_.fail(t["play"], "the tracks produce more than " + std::to_string(kMaxSourceEvents) + " events");
        events_ += part.events.size();
        for (const PartEvent& e : part.events) {
            // Added in 64 bits, as a 32-bit sum could wrap round to an early tick.
            if (static_cast<uint64_t>(e.tick) + start > 0xFFFFFFFE) yaml_.fail(t, "the track runs past the last tick");
            const uint32_t tick = e.tick + start;
            switch (e.kind) {
                case PartEvent::Kind::NoteOn:
                case PartEvent::Kind::NoteOff: {
                    const int key = e.a + transpose;
                    if (key < 0 || key > 127) yaml_.fail(t["transpose"], "transpose takes a note outside 0..127");
                    // A note-off is stored as a note with velocity 0, as in MIDI. Several tracks
                    // may share a channel; their events are appended track by track, not merged by
                    // tick.
                    ch.notes.push_back({tick, static_cast<uint8_t>(key),
                                        e.kind == PartEvent::Kind::NoteOn ? e.b : uint8_t{0}});
                    break;
                }
                case PartEvent::Kind::Program: ch.programs.push_back({tick, e.a, 0}); break;
                // Controller numbers count from 1 and the lists from 0, so controller 1 goes to
                // list 0; e.a must not be 0 here.
                case PartEvent::Kind::Controller: ch.controllers[e.a - 1].push_back({tick, e.b, 0}); break;
                case PartEvent::Kind::PitchBend: ch.pitchBends.push_back({tick, e.a, e.b}); break;
            }
        }
    }
}

}  // namespace vesperine::songsource
