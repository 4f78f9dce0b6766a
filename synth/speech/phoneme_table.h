// Phoneme names of the speech notation and the rows each phoneme passes through.
#pragma once

#include <cstdint>

namespace vesperine {

inline constexpr int kPhonemeCount = 52;
inline constexpr int kNamedPhonemes = 51;   // entries 0..50 are looked up by name
inline constexpr int kPauseEntry = 51;      // any character that is not part of the notation
inline constexpr int kPhonemeRowSlots = 4;

// Stored form, 8 bytes: the name padded with zero bytes, then the row list, unused slots -1.
struct PhonemeEntry {
    char name[4];
    int8_t rows[kPhonemeRowSlots];
};
static_assert(sizeof(PhonemeEntry) == 8);

extern const PhonemeEntry phonemeTable[kPhonemeCount];

// Tries the names of entries 0..50 in table order against the start of `text`, ignoring
// letter case (both sides with bit 0x20 set). Returns the first entry that matches and its
// name length in `length`, or -1 when none does. Never reads past a zero byte of `text`.
int matchPhoneme(const char* text, int& length);

}  // namespace vesperine
