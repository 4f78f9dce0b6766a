// The compact note notation of song sources: notes, chords, rests, holds, controllers, references.
#include "tools/songsource/note_notation.h"

#include <algorithm>
#include <cctype>

namespace vesperine::songsource {

namespace {

// Parses one string of note notation into a part, a list of timed events with a total length. The
// text is read once from left to right by a recursive parser: groups are parsed in place, named
// patterns come from the context as finished parts, and both are copied in at the current tick as
// often as asked. Note length, octave, velocity and gate live in the parser and carry over from
// word to word, also into and out of groups, so the order of reading matters. Each error throws
// with an offset into the text.
constexpr uint32_t kMaxPartLength = 0x7FFFFFFF;

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Brackets and the bar sign end a word as a space does, so "c4|d" is two words. '$' and '*' do
// not.
bool isWordEnd(char c) { return isSpace(c) || c == '[' || c == ']' || c == '(' || c == ')' || c == '|'; }

// Reads an unsigned decimal number at text[i]; false when there is none or it is too large.
bool readNumber(const std::string& s, size_t& i, uint32_t& value) {
    // Without a digit nothing changes. When the number is too large, i has already moved over some
    // digits but value is untouched.
    if (i >= s.size() || !isDigit(s[i])) return false;
    uint64_t v = 0;
    while (i < s.size() && isDigit(s[i])) {
        v = v * 10 + static_cast<uint32_t>(s[i] - '0');
        // Tested after each digit, so v stays small enough that the next multiplication cannot
        // overflow.
        if (v > 0xFFFFFFF) return false;
        ++i;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Keeps references to the text and the context, so both must outlive it. pos_ is the one read
// position shared by all levels of nesting.
class Parser {
public:
    Parser(const std::string& text, const NotationContext& context)
        : s_(text), context_(context), length_(context.ticksPerQuarter) {}

    Part parse() {
        Part part = parseSequence(0, false, context_.depth);
        if (pos_ < s_.size()) throw NotationError(pos_, "')' without '('");
        return part;
    }

private:
    struct Held {
        // An index and not a pointer, because the event list may move as it grows. It stays right
        // because events are only appended until the sort at the end of the sequence.
        size_t offIndex;  // index of the note-off in the part's events
        uint32_t start;   // tick of the note-on
        uint32_t total;   // written length including holds
    };

    const std::string& s_;
    const NotationContext& context_;
    size_t pos_ = 0;
    uint32_t length_;        // current note length in ticks (sticky), a quarter at first
    int octave_ = 4;         // current octave (sticky)
    uint8_t velocity_ = 100; // current velocity (sticky)
    uint32_t gate_ = 100;    // sounding part of a note's length, percent (sticky)

    void skipSpace() {
        while (pos_ < s_.size() && (isSpace(s_[pos_]) || s_[pos_] == '|')) ++pos_;
    }

    // Applies the gate to a length, computing in 64 bits: 96 ticks at gate 50 sound for 48. The
    // minimum of 1 keeps a note-off from falling on the tick of its own note-on.
    uint32_t sounding(uint32_t total) const {
        const uint32_t t = static_cast<uint32_t>(static_cast<uint64_t>(total) * gate_ / 100);
        return std::max<uint32_t>(t, 1);
    }

    // All moves in time go through here, so no tick or length can pass kMaxPartLength. at is the
    // offset an error reports.
    static uint32_t advance(uint32_t now, uint32_t by, size_t at) {
        if (static_cast<uint64_t>(now) + by > kMaxPartLength) throw NotationError(at, "part too long");
        return now + by;
    }

    // Throws unless `more` events still fit into a part of a source.
    static void makeRoom(const Part& part, uint64_t more, size_t at) {
        // Callers ask before they copy, so a large repeat count is refused before any memory is
        // spent on it.
        if (part.events.size() + more > kMaxSourceEvents)
            throw NotationError(at, "more than " + std::to_string(kMaxSourceEvents) + " events");
    }

    // Bounds the recursion of nested groups. Counting starts from the depth in the context, so a
    // text that is itself nested does not start again at 0.
    static void checkDepth(int depth, size_t at) {
        if (depth > kMaxNesting)
            throw NotationError(at, "groups and patterns nested more than " + std::to_string(kMaxNesting) +
                                        " levels deep");
    }

    // Parses tokens until the end of the text or, inside a group, the closing ')'. `depth`
    // counts the groups and patterns open around it.
    Part parseSequence(size_t openedAt, bool inGroup, int depth) {
        // The part, its clock and its held notes belong to this level alone. A group therefore
        // starts at tick 0, and a hold at its beginning cannot lengthen a note before the '('.
        Part part;
        uint32_t now = 0;
        std::vector<Held> held;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) {
                if (inGroup) throw NotationError(openedAt, "'(' without ')'");
                break;
            }
            // Start of the current token, kept because pos_ moves on before most errors are found.
            const size_t at = pos_;
            const char c = s_[pos_];
            if (c == ')') {
                if (!inGroup) throw NotationError(at, "')' without '('");
                break;
            }
            if (c == ']') throw NotationError(at, "']' without '['");
            if (c == '[') {
                ++pos_;
                std::vector<int> keys = parseChordKeys(at);
                uint8_t velocity = velocity_;
                // Must come before the notes are added: a length after ']' sets length_, which
                // this very chord uses.
                parseSuffix(velocity, true);
                held = addNotes(part, now, keys, velocity, at);
                now = advance(now, length_, at);
                continue;
            }
            if (c == '(') {
                ++pos_;
                checkDepth(depth + 1, at);
                Part group = parseSequence(at, true, depth + 1);
                // The inner call stops on the ')' without consuming it, which lets each level tell
                // a closed group from the end of the text.
                ++pos_;  // the ')'
                const uint32_t times = parseTimes();
                makeRoom(part, static_cast<uint64_t>(times) * group.events.size(), at);
                for (uint32_t k = 0; k < times; ++k) {
                    // The group is parsed once and its events copied, so a repeat sounds exactly
                    // alike even if the group changes the octave or the length on its way.
                    append(part, group, now, 0, at);
                    now = advance(now, group.length, at);
                }
                // A hold after a group or pattern lengthens nothing; it only lets time pass.
                held.clear();
                continue;
            }
            if (c == '$') {
                ++pos_;
                const size_t nameStart = pos_;
                // The name ends at the first other character, which leaves '+', '-' and '*' for
                // what follows: "$riff-12*2" is riff an octave lower, played twice.
                while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                    ++pos_;
                const std::string name = s_.substr(nameStart, pos_ - nameStart);
                if (name.empty()) throw NotationError(at, "'$' needs a pattern name");
                int transpose = 0;
                if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
                    const bool down = s_[pos_] == '-';
                    ++pos_;
                    uint32_t n = 0;
                    if (!readNumber(s_, pos_, n) || n > 127)
                        throw NotationError(at, "a transposition after '$" + name + "' needs 0..127 semitones");
                    transpose = down ? -static_cast<int>(n) : static_cast<int>(n);
                }
                const uint32_t times = parseTimes();
                if (pos_ < s_.size() && !isWordEnd(s_[pos_]))
                    throw NotationError(at, "unexpected text after '$" + name + "'");
                checkDepth(depth + 1, at);
                const Part* sub = nullptr;
                try {
                    sub = &context_.pattern(name, depth + 1);
                } catch (const NotationError& e) {
                    // Thrown again with the place of the reference, since an offset into the text
                    // of the pattern would point nowhere useful in this one.
                    throw NotationError(at, e.what());
                }
                makeRoom(part, static_cast<uint64_t>(times) * sub->events.size(), at);
                for (uint32_t k = 0; k < times; ++k) {
                    append(part, *sub, now, transpose, at);
                    now = advance(now, sub->length, at);
                }
                held.clear();
                continue;
            }
            size_t end = pos_;
            while (end < s_.size() && !isWordEnd(s_[end])) ++end;
            // The character here is neither space nor bracket nor bar, so the word has at least
            // one character and parseWord() can look at w[0].
            const std::string word = s_.substr(pos_, end - pos_);
            word_ = at;
            parseWord(word, part, now, held);
            pos_ = end;
        }
        part.length = now;
        // Holds can leave events out of order. At 96 ticks per quarter, "c cc7=100 -" stores ticks
        // 0, 192 and 96, as the note-off was moved after it was written. The sort is stable so
        // that at equal ticks a note-off written earlier stays ahead of the next note-on.
        std::stable_sort(part.events.begin(), part.events.end(),
                         [](const PartEvent& x, const PartEvent& y) { return x.tick < y.tick; });
        return part;
    }

    size_t word_ = 0;  // offset of the word being read

    [[noreturn]] void bad(const std::string& what) const { throw NotationError(word_, what); }

    uint32_t parseTimes() {
        if (pos_ >= s_.size() || s_[pos_] != '*') return 1;
        const size_t at = pos_++;
        uint32_t n = 0;
        if (!readNumber(s_, pos_, n) || n == 0 || n > 10000)
            throw NotationError(at, "'*' needs a repeat count of 1..10000");
        return n;
    }

    // Copies the events of sub, shifted to now. Only notes are transposed, because in other kinds
    // of event the same field holds a controller or program number.
    void append(Part& part, const Part& sub, uint32_t now, int transpose, size_t at) {
        for (PartEvent e : sub.events) {
            e.tick = advance(now, e.tick, at);
            if (transpose && (e.kind == PartEvent::Kind::NoteOn || e.kind == PartEvent::Kind::NoteOff)) {
                const int key = e.a + transpose;
                if (key < 0 || key > 127) throw NotationError(at, "transposition takes a note outside 0..127");
                e.a = static_cast<uint8_t>(key);
            }
            part.events.push_back(e);
        }
    }

    // Writes all note-ons, then all note-offs, and returns the notes so that a later hold can find
    // them. It does not move the clock; the caller does that.
    std::vector<Held> addNotes(Part& part, uint32_t now, const std::vector<int>& keys,
                               uint8_t velocity, size_t at) {
        std::vector<Held> held;
        makeRoom(part, 2 * keys.size(), at);
        const uint32_t off = advance(now, sounding(length_), at);
        for (int k : keys)
            part.events.push_back({now, PartEvent::Kind::NoteOn, static_cast<uint8_t>(k), velocity});
        for (int k : keys) {
            // The index is taken just before the push, so it is that of the note-off about to be
            // added.
            held.push_back({part.events.size(), now, length_});
            part.events.push_back({off, PartEvent::Kind::NoteOff, static_cast<uint8_t>(k), 0});
        }
        return held;
    }

    // A pitch at s_[i..]: letter, accidentals, optional octave; or a note number.
    int readPitch(const std::string& w, size_t& i) {
        // A plain number is the key itself and leaves the current octave as it was.
        if (i < w.size() && isDigit(w[i])) {
            uint32_t n = 0;
            if (!readNumber(w, i, n) || n > 127) bad("note numbers are 0..127");
            return static_cast<int>(n);
        }
        static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // a..g
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
        if (letter < 'a' || letter > 'g') bad("'" + w + "' is not a note, rest or command");
        // Accidentals may take this below 0 or above 11, which is why only the finished key is
        // range-checked: "cb4" is 12 * 5 - 1 = 59. After the first letter a 'b' is a flat, so
        // "bb4" is 70.
        int semitone = kSemitone[letter - 'a'];
        ++i;
        while (i < w.size() && (w[i] == '#' || w[i] == 'b')) semitone += w[i++] == '#' ? 1 : -1;
        // A '-' belongs to the octave only if a digit follows. The octave stays for later notes,
        // within a chord too: in "[c4 e g5 c]" the last c is 72.
        if (i < w.size() && (isDigit(w[i]) || (w[i] == '-' && i + 1 < w.size() && isDigit(w[i + 1])))) {
            const bool negative = w[i] == '-';
            if (negative) ++i;
            uint32_t o = 0;
            if (!readNumber(w, i, o) || o > 9) bad("octaves are -1..9");
            octave_ = negative ? -static_cast<int>(o) : static_cast<int>(o);
        }
        const int key = 12 * (octave_ + 1) + semitone;
        if (key < 0 || key > 127) bad("'" + w + "' lies outside notes 0..127");
        return key;
    }

    // Each note at most once, so a chord and the work of holding it stay within 128 notes.
    std::vector<int> parseChordKeys(size_t openedAt) {
        std::vector<int> keys;
        bool seen[128] = {};
        for (;;) {
            while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
            if (pos_ >= s_.size()) throw NotationError(openedAt, "'[' without ']'");
            if (s_[pos_] == ']') {
                ++pos_;
                break;
            }
            size_t end = pos_;
            while (end < s_.size() && !isWordEnd(s_[end])) ++end;
            const std::string w = s_.substr(pos_, end - pos_);
            word_ = pos_;
            // Happens when a bracket or a bar sign stands inside the chord: these end a word
            // before it has begun.
            if (w.empty()) bad("a chord holds only notes");
            size_t i = 0;
            const int key = readPitch(w, i);
            if (i != w.size()) bad("a chord holds only notes; lengths and velocities go after ']'");
            if (seen[key]) bad("note " + std::to_string(key) + " twice in one chord");
            seen[key] = true;
            keys.push_back(key);
            pos_ = end;
        }
        if (keys.empty()) throw NotationError(openedAt, "empty chord");
        word_ = pos_;
        return keys;
    }

    // Length "/N" with dots (sticky) and velocity "@V" (this note only) after a note or ']'.
    void parseSuffix(uint8_t& velocity, bool fromPos) {
        std::string w;
        size_t i = 0;
        if (fromPos) {
            size_t end = pos_;
            while (end < s_.size() && !isWordEnd(s_[end])) ++end;
            w = s_.substr(pos_, end - pos_);
            word_ = pos_;
            pos_ = end;
        }
        readSuffix(w, i, velocity);
        if (i != w.size()) bad("unexpected '" + w.substr(i) + "'");
    }

    // Reads a length, then a velocity, each optional and in this order; in "c@90/8" the "/8" is
    // left over and the caller rejects it. Without '@' the velocity keeps what the caller put in.
    void readSuffix(const std::string& w, size_t& i, uint8_t& velocity) {
        if (i < w.size() && w[i] == '/') {
            ++i;
            uint32_t n = 0;
            if (!readNumber(w, i, n) || n == 0) bad("'/' needs a note value such as /4 or /8");
            const uint32_t whole = 4 * context_.ticksPerQuarter;
            // Only exact lengths are taken. At 96 ticks per quarter a whole note has 384, so /12
            // gives 32 but /5 leaves a remainder.
            if (whole % n) bad("1/" + std::to_string(n) + " of a whole note is not a whole number of ticks");
            uint32_t len = whole / n, add = len;
            while (i < w.size() && w[i] == '.') {
                // Each dot adds half of what was added last: 96 becomes 144 with one dot and 168
                // with two.
                if (add % 2) bad("dotted length is not a whole number of ticks");
                add /= 2;
                len += add;
                ++i;
            }
            length_ = len;
        }
        if (i < w.size() && w[i] == '@') {
            ++i;
            uint32_t v = 0;
            if (!readNumber(w, i, v) || v < 1 || v > 127) bad("'@' needs a velocity of 1..127");
            velocity = static_cast<uint8_t>(v);
        }
    }

    void parseWord(const std::string& w, Part& part, uint32_t& now, std::vector<Held>& held) {
        // Tested before notes, since "bend=" and "cc1=" also begin with note letters. Commands
        // leave held alone, so a controller may change while a note is held.
        const size_t eq = w.find('=');
        if (eq != std::string::npos) {
            parseCommand(w.substr(0, eq), w.substr(eq + 1), part, now);
            return;
        }
        if (w[0] == 'v' && w.size() > 1 && isDigit(w[1])) {
            size_t i = 1;
            uint32_t v = 0;
            if (!readNumber(w, i, v) || i != w.size() || v < 1 || v > 127) bad("velocity 'vN' needs 1..127");
            velocity_ = static_cast<uint8_t>(v);
            return;
        }
        uint8_t velocity = velocity_;
        size_t i = 0;
        if (w[0] == '/') {  // a length alone
            readSuffix(w, i, velocity);
            if (i != w.size()) bad("unexpected '" + w.substr(i) + "'");
            return;
        }
        if (w[0] == 'r' || w[0] == '-') {
            i = 1;
            // readSuffix() would accept a velocity, so it has to be ruled out beforehand.
            if (w.find('@') != std::string::npos) bad("a rest or hold takes only a length");
            readSuffix(w, i, velocity);
            if (i != w.size()) bad("a rest or hold takes only a length");
            if (w[0] == 'r') {
                // After a rest there is nothing left to hold; a following '-' is then silence as
                // well.
                held.clear();
            } else {
                for (Held& h : held) {
                    // The gate is applied again to the whole length, not just to the added part.
                    // At gate 50, a note of 96 ticks ends at 48, and with a hold of 96 more at 96.
                    h.total = advance(h.total, length_, word_);
                    part.events[h.offIndex].tick = advance(h.start, sounding(h.total), word_);
                }
            }
            now = advance(now, length_, word_);
            return;
        }
        const int key = readPitch(w, i);
        readSuffix(w, i, velocity);
        if (i != w.size()) bad("unexpected '" + w.substr(i) + "' in '" + w + "'");
        held = addNotes(part, now, {key}, velocity, word_);
        now = advance(now, length_, word_);
    }

    // Commands take no time: now is passed by value and events land on the current tick.
    void parseCommand(const std::string& name, const std::string& value, Part& part, uint32_t now) {
        makeRoom(part, 1, word_);
        auto number = [&](uint32_t lo, uint32_t hi) {
            size_t i = 0;
            uint32_t n = 0;
            if (!readNumber(value, i, n) || i != value.size() || n < lo || n > hi)
                bad("'" + name + "=' needs a number of " + std::to_string(lo) + ".." + std::to_string(hi));
            return n;
        };
        if (name == "gate") {
            // Applies to notes from here on, and to an earlier note only if a hold lengthens it
            // later.
            gate_ = number(1, 100);
        } else if (name.size() == 3 && name[0] == 'c' && name[1] == 'c' && isDigit(name[2])) {
            const int k = name[2] - '0';
            if (k < 1 || k > 7) bad("only controllers cc1..cc7 reach the synthesizer");
            part.events.push_back({now, PartEvent::Kind::Controller, static_cast<uint8_t>(k),
                                   static_cast<uint8_t>(number(0, 127))});
        } else if (name == "bend") {
            size_t i = 0;
            const bool negative = !value.empty() && value[0] == '-';
            if (!value.empty() && (value[0] == '-' || value[0] == '+')) ++i;
            uint32_t n = 0;
            // The negative side reaches one further, since the 14-bit range 0..16383 is centred on
            // 8192.
            if (!readNumber(value, i, n) || i != value.size() || n > (negative ? 8192u : 8191u))
                bad("'bend=' needs -8192..8191");
            // Split into low and high seven bits: "bend=0" gives 0 and 64, "bend=-1" is 8191 and
            // gives 127 and 63.
            const uint32_t raw = static_cast<uint32_t>(8192 + (negative ? -static_cast<int>(n) : static_cast<int>(n)));
            part.events.push_back({now, PartEvent::Kind::PitchBend, static_cast<uint8_t>(raw & 127),
                                   static_cast<uint8_t>(raw >> 7)});
        } else if (name == "p" || name == "program") {
            int program = -1;
            // A value that begins with a digit is taken as a number, so a patch name beginning
            // with one cannot be used here. Other values go to the lookup of the context, if it
            // has one; a negative answer means not found.
            if (!value.empty() && isDigit(value[0])) {
                program = static_cast<int>(number(0, 127));
            } else if (context_.program) {
                program = context_.program(value);
            }
            if (program < 0) bad("no patch named '" + value + "'");
            part.events.push_back({now, PartEvent::Kind::Program, static_cast<uint8_t>(program), 0});
        } else {
            bad("unknown command '" + name + "='");
        }
    }
};

}  // namespace

// Converts a note name without any parser state, so unlike in a part the octave must be written:
// "c4" is 60, while "c" and "60" give -1. Failures return -1 and do not throw.
int noteNumber(const std::string& name) {
    static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};
    if (name.empty()) return -1;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    if (letter < 'a' || letter > 'g') return -1;
    int semitone = kSemitone[letter - 'a'];
    size_t i = 1;
    while (i < name.size() && (name[i] == '#' || name[i] == 'b')) semitone += name[i++] == '#' ? 1 : -1;
    bool negative = false;
    if (i < name.size() && name[i] == '-') negative = true, ++i;
    uint32_t octave = 0;
    if (!readNumber(name, i, octave) || i != name.size() || octave > 9) return -1;
    const int key = 12 * ((negative ? -static_cast<int>(octave) : static_cast<int>(octave)) + 1) + semitone;
    return key >= 0 && key <= 127 ? key : -1;
}

Part parseNotation(const std::string& text, const NotationContext& context) {
    // At 0 ticks per quarter a note would have no length and the clock would stand still.
    if (context.ticksPerQuarter == 0) throw NotationError(0, "ticks per quarter must not be 0");
    return Parser(text, context).parse();
}

}  // namespace vesperine::songsource
