// The 69 target sounds of the formant speech generator, decoded from their compact form.
#pragma once

#include <array>

namespace vesperine {

inline constexpr int kRowCount = 69;
inline constexpr int kRowColumns = 19;
inline constexpr int kPauseRow = 18;

// One row, columns in stored order. Levels (gainVoice..amp56) are logarithmic: v means
// 2^((v - 70) / 6), so 70 is unity and every 6 is a factor of 2.
struct PhonemeRow {
    float freq1, bw1;   // resonator 1, Hz
    float freq2, bw2;   // resonator 2, Hz
    float freq3, bw3;   // resonator 3, Hz
    float freq0;        // resonator 0, Hz (bandwidth fixed at 100 Hz)
    float gainVoice;       // channel 15's signal in the source
    float gainAspiration;  // first noise in the source
    float gainFrication;   // second noise, added to the differentiated source
    float gainBypass;      // differentiated source passed around the resonators
    float amp1, amp2, amp3, amp4, amp0;
    float amp56;        // resonators 5 and 6
    float duration;     // row length in steps
    float rank;         // transition rank, 2..31
};
static_assert(sizeof(PhonemeRow) == kRowColumns * sizeof(float));

extern const std::array<PhonemeRow, kRowCount> rowTable;

}  // namespace vesperine
