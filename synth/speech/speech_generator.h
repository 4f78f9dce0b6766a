// Formant speech generator bound to channel 15: text reader, row transitions and renderer.
#pragma once

#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

inline constexpr int kSpeechTexts = 64;         // texts 0..63 of the player's table
inline constexpr int kFormantResonators = 7;    // R0..R6
inline constexpr int kSpeechSettings = 25;      // (a, b, c) of R0..R6, then four source gains

// Positions of the source gains in a settings set; resonator k's (a, b, c) start at 3k.
enum SpeechSetting : int {
    kSettingVoice = 21,
    kSettingAspiration = 22,
    kSettingFrication = 23,
    kSettingBypass = 24,
};

// Output history of one two-pole resonator y = a x + b y1 + c y2.
struct ResonatorHistory {
    float y1 = 0, y2 = 0;
};

struct SpeechGenerator {
    SpeechGenerator() = default;
    SpeechGenerator(const SpeechGenerator&) = delete;
    SpeechGenerator& operator=(const SpeechGenerator&) = delete;

    // Before init: the resonator formulas and the output resonator follow it.
    void setSampleRate(int sampleRate);
    // At synthesizer set-up, on a zeroed record: pause row, speed 3, formant scale 1, text 0.
    void init();
    // As a zeroed record set up with init and given its texts again: only the rate and the
    // texts stay.
    void restart();
    // Current and target settings jump to the pause row; the next boundary reads the text.
    // Block countdown, steps left, wait flags, texts and filter histories stay.
    void reset();
    // Table of (at least) 64 text pointers, entries may be null; points the reader at text 0.
    void setTexts(const char* const* texts);
    // The same texts from another table: the reader stays at its text and place in it (or the
    // new text's end, if that is shorter), and keeps no pointer into the old table's texts.
    void replaceTexts(const char* const* table);
    void noteOn();   // channel 15 note-on with velocity above 0: ends a "!" wait
    void noteOff();  // channel 15 note-off or all-notes-off: ends a "_" wait
    // Channel 15 controllers 1..7, value 0..127. 4: values 0..62 select a text, 63..127 set
    // the blocks per step to value - 63 (0 counts as 1). 5: formant scale 2^((value - 64) / 128).
    void controller(int number, int value);
    // Text reader, once per block; sets new targets unless the reader waits.
    void updateBlock();
    // Targets for a point t in [0, 1] of the current row (1 = start, 0 = end).
    void computeTargets(int fromRow, int toRow, float t);
    // In place over interleaved stereo, n frames: each frame's left sample is the voice
    // source; both sides get the output.
    void render(float* stereo, int n);

    float current[kSpeechSettings] = {};  // what the renderer uses
    float target[kSpeechSettings] = {};   // reached at the end of the next render call
    ResonatorHistory resonators[kFormantResonators];
    float previousSource = 0;

    // Text reader.
    const char* texts[kSpeechTexts] = {};
    float formantScale = 0;
    int32_t blocksPerStep = 0;
    uint32_t noiseSeed = 0;
    float noiseState = 0;
    int32_t blockCountdown = 0;
    int32_t stepIndex = 0;           // position in the phoneme's row list
    int32_t stepsLeft = 0;           // in the current row
    int32_t phoneme = 0;             // entry of the phoneme table, 0..51
    int32_t multiplier = 0;          // duration multiplier, at least 1
    float inverseRowLength = 0;      // 1 / (steps x blocks per step) of the current row
    const char* textStart = nullptr;
    const char* textPosition = nullptr;
    int32_t previousRow = 0;
    int32_t currentRow = 0;
    int32_t waitNoteOn = 0;
    int32_t waitNoteOff = 0;

    float highPass1 = 0, highPass2 = 0;
    ResonatorHistory output;

    float outputCoefs[3] = {};  // output resonator: 12000 Hz, 4000 Hz wide, gain 2

    // From the sample rate.
    struct Rates {
        float negPiPerRate = 0;  // -pi / sample rate
        float twoPiPerRate = 0;  // 2 pi / sample rate
        float highPass = 0;      // the output high-passes' low-pass (corner near 84 Hz)
        float noisePole = 0;     // the noise's one-pole low-pass
        float noiseGain = 0;     // after it: its gain at 0 Hz made 1, its level per Hz kept
    } rates;

    // What computeTargets last computed the targets from: per formant its frequency times the
    // formant scale, bandwidth and level; the four source levels; the two rate constants.
    static constexpr int kTargetInputs = 3 * kFormantResonators + 4 + 2;
    SetupMemo<kTargetInputs> targetSetup;

private:
    bool nextRow();
    void readPhoneme();
    void startRow();
};

}  // namespace vesperine
