// The compact note notation of song sources: notes, chords, rests, holds, controllers, references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesperine::songsource {

// One timed channel message of a part; ticks count from the part's start.
struct PartEvent {
    enum class Kind : uint8_t { NoteOn, NoteOff, Program, Controller, PitchBend };
    uint32_t tick = 0;
    Kind kind = Kind::NoteOn;
    uint8_t a = 0;  // note, program, controller number or bend low 7 bits
    uint8_t b = 0;  // velocity, controller value or bend high 7 bits

    bool operator==(const PartEvent&) const = default;
};

// Events in playing order (stable by tick: a note-off written before a note-on at the same
// tick stays before it) and the part's length in ticks.
struct Part {
    std::vector<PartEvent> events;
    uint32_t length = 0;
};

// A fault in a notation text: `offset` is the byte offset of the token that is wrong.
struct NotationError : std::runtime_error {
    NotationError(size_t at, const std::string& what) : std::runtime_error(what), offset(at) {}
    size_t offset;
};

// Groups and pattern references open inside one another, counted together: each level is a
// recursion of the parser, so the limit keeps a hostile text from exhausting the stack.
inline constexpr int kMaxNesting = 64;
// Events one source may produce: far above any song, far below what exhausts memory.
inline constexpr size_t kMaxSourceEvents = 4000000;

struct NotationContext {
    uint32_t ticksPerQuarter = 96;
    // Levels of groups and patterns already open around this text.
    int depth = 0;
    // The part of a pattern named by `$name`, whose text is then read `depth` levels deep;
    // throws NotationError (any offset) when unknown.
    std::function<const Part&(const std::string& name, int depth)> pattern;
    // Program number of a patch named by `p=name`, or -1 when there is none.
    std::function<int(const std::string& name)> program;
};

// Parses a notation text into a part; throws NotationError.
Part parseNotation(const std::string& text, const NotationContext& context);

// Note number of a name such as "c4" (60), "f#2", "bb-1"; -1 when it is not a note name.
int noteNumber(const std::string& name);

}  // namespace vesperine::songsource
