// Standard MIDI Files written byte by byte in tests, independent of the exporter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vesperine::testing {

// A track chunk body written by hand: delta time, then raw bytes.
struct Track {
    std::vector<uint8_t> body;
    // The do loop collects 7-bit groups, lowest first, and runs once even for delta 0, which still
    // takes one byte. They go out highest first, with bit 7 set on all but the last: 200 gives 48
    // then 01 hex in v and writes 81 48. Five groups hold any 32-bit delta.
    Track& at(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        uint8_t v[5];
        int n = 0;
        do {
            v[n++] = static_cast<uint8_t>(delta & 0x7F);
            delta >>= 7;
        } while (delta);
        while (n > 1) body.push_back(v[--n] | 0x80);
        body.push_back(v[0]);
        body.insert(body.end(), bytes);
        return *this;
    }
    Track& end() { return at(0, {0xFF, 0x2F, 0}); }
};

inline std::vector<uint8_t> be(uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// A negative `announced` writes the real track count; another value lets the header disagree with
// the chunks. Bodies go in unchanged, so the caller must call end().
inline std::vector<uint8_t> smf(int format, int division, const std::vector<Track>& tracks, int announced = -1) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (auto v : {be(format, 2), be(announced < 0 ? tracks.size() : announced, 2), be(division, 2)})
        f.insert(f.end(), v.begin(), v.end());
    for (const Track& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        const auto n = be(static_cast<uint32_t>(t.body.size()), 4);
        f.insert(f.end(), n.begin(), n.end());
        f.insert(f.end(), t.body.begin(), t.body.end());
    }
    return f;
}

}  // namespace vesperine::testing
