// The note notation: what each kind of token writes, and where faults are reported.
#include "tools/songsource/note_notation.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace vesperine::songsource;

namespace {

using K = PartEvent::Kind;

// Events written compactly: "+60@0v100" note-on, "-60@96" note-off, "p3@0", "c7=100@0",
// "b0,0@0"; joined by spaces, then "|length".
std::string describe(const Part& p) {
    // Events are written in the order the part holds them, unsorted, so the expected texts also
    // check the order within a tick.
    std::ostringstream out;
    for (const PartEvent& e : p.events) {
        switch (e.kind) {
            case K::NoteOn: out << '+' << int(e.a) << '@' << e.tick << 'v' << int(e.b); break;
            case K::NoteOff: out << '-' << int(e.a) << '@' << e.tick; break;
            case K::Program: out << 'p' << int(e.a) << '@' << e.tick; break;
            case K::Controller: out << 'c' << int(e.a) << '=' << int(e.b) << '@' << e.tick; break;
            case K::PitchBend: out << 'b' << int(e.a) << ',' << int(e.b) << '@' << e.tick; break;
        }
        out << ' ';
    }
    // The length stands apart from the events because rests and held time count in it: "[c4 e
    // g]/2@90 r" has its last event at 192 but a length of 384.
    out << '|' << p.length;
    return out.str();
}

// A context with 96 ticks per quarter, one pattern named a and one patch named lead. The tests
// build a fresh one for each case.
struct Notation {
    std::map<std::string, Part> patterns;
    NotationContext context;
    Notation() {
        context.ticksPerQuarter = 96;
        // The callback holds the address of this object, so a copied or moved Notation would still
        // look up patterns in the old one.
        context.pattern = [this](const std::string& name, int) -> const Part& {
            auto it = patterns.find(name);
            // The lookup does not know where the name stands and gives offset 0. The parser has to
            // put in the token's own place: "$nope" is expected at 3.
            if (it == patterns.end()) throw NotationError(0, "no pattern named '" + name + "'");
            return it->second;
        };
        // A result of -1 means an unknown name, which the parser reports as a missing patch.
        context.program = [](const std::string& name) { return name == "lead" ? 5 : -1; };
        // Parsed last, since it needs the tick rate set above. An eighth at 96 ticks per quarter
        // makes the pattern 48 ticks long.
        patterns["a"] = parseNotation("c4/8", context);
    }
    Part parse(const std::string& text) { return parseNotation(text, context); }
};

}  // namespace

TEST(NoteNotation, TokensWriteTheirEvents) {
    struct Case { const char* text; const char* events; };
    // Length, octave and velocity carry over to later notes. In "c4/8. d/16 e" the dotted eighth
    // is 48 + 24 = 72 ticks, d takes 24, and e keeps the sixteenth and ends at 120. A velocity
    // after @ holds for its own note, while v50 stays. With gate=50 a tied chord of 192 ticks
    // sounds for 96. Bends are stored with 8192 added and split into 7-bit halves, so 0 becomes
    // 0,64.
    const Case cases[] = {
        {"c4 d e", "+60@0v100 -60@96 +62@96v100 -62@192 +64@192v100 -64@288 |288"},
        // A note-off comes before a new note-on of the same pitch at the same tick.
        {"/8 c4 c", "+60@0v100 -60@48 +60@48v100 -60@96 |96"},
        {"c4/8. d/16 e", "+60@0v100 -60@72 +62@72v100 -62@96 +64@96v100 -64@120 |120"},
        {"/12 c4 c c", "+60@0v100 -60@32 +60@32v100 -60@64 +60@64v100 -60@96 |96"},
        {"[c4 e g]/2@90 r", "+60@0v90 +64@0v90 +67@0v90 -60@192 -64@192 -67@192 |384"},
        {"gate=50 c4 r d", "+60@0v100 -60@48 +62@192v100 -62@240 |288"},
        {"c4 - -/8 d/4", "+60@0v100 -60@240 +62@240v100 -62@336 |336"},
        {"gate=50 [c4 e] -", "+60@0v100 +64@0v100 -60@96 -64@96 |192"},
        {"(c4/8 d)*2", "+60@0v100 -60@48 +62@48v100 -62@96 +60@96v100 -60@144 +62@144v100 -62@192 |192"},
        {"v50 c4 e@120 g", "+60@0v50 -60@96 +64@96v120 -64@192 +67@192v50 -67@288 |288"},
        {"c5 d | b4 c-1 g9 60 bb3 f#2",
         "+72@0v100 -72@96 +74@96v100 -74@192 +71@192v100 -71@288 +0@288v100 -0@384 "
         "+127@384v100 -127@480 +60@480v100 -60@576 +58@576v100 -58@672 +42@672v100 -42@768 |768"},
        {"cc7=100 bend=-8192 bend=8191 bend=0 p=3 p=lead program=lead",
         "c7=100@0 b0,0@0 b127,127@0 b0,64@0 p3@0 p5@0 p5@0 |0"},
        {"$a+2*2 $a-12", "+62@0v100 -62@48 +62@48v100 -62@96 +48@96v100 -48@144 |144"},
        {"", "|0"},
    };
    for (const Case& c : cases) {
        Notation n;
        EXPECT_EQ(describe(n.parse(c.text)), c.events) << c.text;
    }
}

TEST(NoteNotation, FaultsNameTheirToken) {
    // Offsets count characters from 0, so the token after "c4 " stands at 3. Some faults point
    // inside a token: in "$a*0" the offset is that of the repeat count, 5.
    struct Case { std::string text; size_t offset; const char* message; };
    // 64 levels are still allowed. One more bracket around this text makes the innermost the 65th,
    // at offset 67. A pattern used inside 64 brackets counts as a level as well.
    const std::string deep = std::string(64, '(') + "c" + std::string(64, ')');
    // The event limit applies to the product of nested repeats: 10000 times 1000 controllers is
    // ten million. In the last case the first group's 40000 events pass, and the fault names the
    // group at 18.
    const Case cases[] = {
        {"c4 x", 3, "not a note"},
        {"c4 d/7", 3, "whole number of ticks"},
        {"c4 d/0", 3, "note value"},
        {"c4 [c e", 3, "'[' without ']'"},
        {"c4 ]", 3, "']' without '['"},
        {"c4 )", 3, "')' without '('"},
        {"c4 (d e", 3, "'(' without ')'"},
        {"c4 []", 3, "empty chord"},
        {"c4 [c/4 e]", 4, "only notes"},
        {"c4 v0", 3, "1..127"},
        {"c4 e@128", 3, "1..127"},
        {"c4 cc8=1", 3, "cc1..cc7"},
        {"c4 cc7=128", 3, "0..127"},
        {"c4 bend=8192", 3, "-8192..8191"},
        {"c4 gate=0", 3, "1..100"},
        {"c4 p=organ", 3, "no patch named 'organ'"},
        {"c4 vol=3", 3, "unknown command"},
        {"c4 $nope", 3, "no pattern named 'nope'"},
        {"c4 $a+200", 3, "0..127 semitones"},
        {"c4 $a*0", 5, "1..10000"},
        {"c4 g#9", 3, "outside notes 0..127"},
        {"c4 128", 3, "0..127"},
        {"c4 r@3", 3, "only a length"},
        {"c4 c10", 3, "octaves"},
        {"c4 $a+68", 3, "outside 0..127"},
        {"c4 [c e c4]", 8, "note 60 twice in one chord"},
        {"c4 (" + deep + ")", 67, "nested more than 64 levels"},
        {"c4 " + std::string(64, '(') + "$a" + std::string(64, ')'), 67, "nested more than 64 levels"},
        {"c4 ((cc1=0)*10000)*1000", 3, "more than 4000000 events"},
        {"c4 (c/64 c)*10000 ((c/64)*10000)*10000", 18, "more than 4000000 events"},
    };
    for (const Case& c : cases) {
        Notation n;
        try {
            n.parse(c.text);
            ADD_FAILURE() << c.text << ": no error";
        } catch (const NotationError& e) {
            EXPECT_EQ(e.offset, c.offset) << c.text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(NoteNotation, NoteNames) {
    struct Case { const char* name; int key; };
    // b#3 crosses into the next octave, 59 + 1 = 60. g#9 would be 128, so it gives -1, as does a
    // name without an octave.
    const Case cases[] = {{"c4", 60}, {"a4", 69}, {"C#4", 61}, {"db4", 61}, {"b#3", 60},
                          {"c-1", 0}, {"g9", 127}, {"g#9", -1}, {"h4", -1}, {"c", -1}};
    for (const Case& c : cases) EXPECT_EQ(noteNumber(c.name), c.key) << c.name;
}
