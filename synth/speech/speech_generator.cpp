// Formant speech generator bound to channel 15: text reader, row transitions and renderer.
#include "synth/speech/speech_generator.h"

#include "synth/speech/phoneme_table.h"
#include "synth/speech/row_table.h"
#include "synth/units/portable_math.h"
#include "synth/units/synth_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vesperine {
namespace {

// Stands in for a missing text when one is selected; yields pause rows only.
const char kEmptyText[] = "";

// Two-pole resonator y = a x + b y1 + c y2 with gain `level` at 0 Hz; the rates are -pi and
// 2 pi over the sample rate.
void resonatorCoefs(float negPiPerRate, float twoPiPerRate, float frequency, float bandwidth,
                    float level, float* abc) {
    const float r = static_cast<float>(expDouble(negPiPerRate * bandwidth));
    const float b = 2.0f * r * static_cast<float>(cosDouble(twoPiPerRate * frequency));
    const float c = -(r * r);
    abc[0] = level * (1.0f - b - c);
    abc[1] = b;
    abc[2] = c;
}

// Logarithmic level (70 = unity, 6 per doubling) -> linear gain.
float levelGain(float v) { return powXY(2.0f, (v - 70.0f) * 0.16666667f); }

}  // namespace

void SpeechGenerator::setSampleRate(int sampleRate) {
    // In double, each rounded once: a float pi makes both 1 ulp off, which a rounding tie in
    // the formant glides can turn into audible differences in loud consonants.
    const double hz = static_cast<double>(static_cast<uint32_t>(sampleRate));
    rates.twoPiPerRate = static_cast<float>(2.0 * kPiDouble / hz);
    rates.negPiPerRate = static_cast<float>(-kPiDouble / hz);
    const RateConstants rate = rateConstants(sampleRate);
    rates.highPass = onePoleAtRate(0.012f, rate);
    rates.noisePole = decayAtRate(0.75f, rate);
    rates.noiseGain = (1.0f - rates.noisePole) * rate.noiseScale;
}

void SpeechGenerator::init() {
    // reset runs before the formant scale is set: the pause settings it leaves have their
    // formants at 0 Hz until the first target computation.
    reset();
    formantScale = 1.0f;
    blocksPerStep = 3;
    previousSource = 0.0f;
    textStart = textPosition = texts[0] ? texts[0] : kEmptyText;
    resonatorCoefs(rates.negPiPerRate, rates.twoPiPerRate, 12000.0f, 4000.0f, 2.0f, outputCoefs);
}

void SpeechGenerator::restart() {
    const Rates keepRates = rates;
    const char* keepTexts[kSpeechTexts];
    std::copy(texts, texts + kSpeechTexts, keepTexts);
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    rates = keepRates;
    init();
    setTexts(keepTexts);
}

void SpeechGenerator::reset() {
    computeTargets(kPauseRow, kPauseRow, 0.0f);
    std::copy(target, target + kSpeechSettings, current);
    previousRow = kPauseRow;
    currentRow = kPauseRow;
    stepIndex = kPhonemeRowSlots;
}

void SpeechGenerator::setTexts(const char* const* table) {
    std::copy(table, table + kSpeechTexts, texts);
    textStart = textPosition = texts[0];  // null keeps the reader idle
}

void SpeechGenerator::replaceTexts(const char* const* table) {
    int reading = -1;
    for (int i = 0; i < kSpeechTexts && reading < 0; ++i)
        if (textStart && textStart == texts[i]) reading = i;
    const ptrdiff_t place = textPosition && textStart ? textPosition - textStart : 0;
    std::copy(table, table + kSpeechTexts, texts);
    if (reading < 0) {
        // The empty stand-in, or nothing, is read: no text of the old table.
        if (textStart != kEmptyText) textStart = textPosition = nullptr;
        return;
    }
    const bool idle = textPosition == nullptr;
    textStart = texts[reading] ? texts[reading] : kEmptyText;
    const ptrdiff_t length = static_cast<ptrdiff_t>(std::strlen(textStart));
    textPosition = idle ? nullptr : textStart + std::min(place, length);
}

void SpeechGenerator::noteOn() { waitNoteOn = 0; }

void SpeechGenerator::noteOff() { waitNoteOff = 0; }

void SpeechGenerator::controller(int number, int value) {
    if (number == 4) {
        if (value <= 62) {
            reset();
            textStart = textPosition = texts[value] ? texts[value] : kEmptyText;
        } else {
            // 0 blocks per step would make the row length infinite; it runs as 1.
            blocksPerStep = std::max(1, value - 63);
        }
    } else if (number == 5) {
        formantScale = pow2(static_cast<float>(value - 64) * 0.0078125f);
    }
}

void SpeechGenerator::updateBlock() {
    if (waitNoteOff || waitNoteOn || textPosition == nullptr) return;
    if (blockCountdown <= 0) {
        blockCountdown = blocksPerStep;
        if (stepsLeft > 0) {
            --stepsLeft;
        } else if (!nextRow()) {
            return;
        }
    }
    --blockCountdown;
    // The speed may have changed since the row started; t stays within the row then.
    const int64_t remaining = static_cast<int64_t>(stepsLeft) * blocksPerStep + blockCountdown;
    const float t = std::clamp(static_cast<float>(remaining) * inverseRowLength, 0.0f, 1.0f);
    computeTargets(previousRow, currentRow, t);
}

// Moves on to the phoneme's next row, or reads the text. False when the text says to wait.
bool SpeechGenerator::nextRow() {
    ++stepIndex;
    if (stepIndex < kPhonemeRowSlots && phonemeTable[phoneme].rows[stepIndex] >= 0) {
        startRow();
        return true;
    }
    const char c = *textPosition;
    if (c == 0) {
        // End of the text: start over. The first row after a restart is one step's blocks
        // minus one shorter, as the countdown starts at 1.
        textPosition = textStart;
        multiplier = 1;
        blockCountdown = 1;
        phoneme = kPauseEntry;
        stepIndex = 0;
        const char first = *textStart;
        // A leading "!" or "_" is met at the next boundary, after this pause row.
        if (first != 0 && first != '!' && first != '_') readPhoneme();
    } else if (c == '!' || c == '_') {
        (c == '!' ? waitNoteOn : waitNoteOff) = 1;
        ++textPosition;
        stepsLeft = 0;
        blockCountdown = 0;
        return false;
    } else {
        readPhoneme();
    }
    startRow();
    return true;
}

// Duration digits, then a phoneme name; anything else is one character of pause.
void SpeechGenerator::readPhoneme() {
    const char* p = textPosition;
    int32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int32_t digit = *p - '0';
        value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
    }
    multiplier = value == 0 ? 1 : value;
    int length = 0;
    const int entry = matchPhoneme(p, length);
    if (entry >= 0) {
        phoneme = entry;
        p += length;
    } else {
        phoneme = kPauseEntry;
        if (*p != 0) ++p;  // the end of the text is never consumed
    }
    textPosition = p;
    stepIndex = 0;
}

void SpeechGenerator::startRow() {
    previousRow = currentRow;
    currentRow = phonemeTable[phoneme].rows[stepIndex];
    const float length = static_cast<float>(multiplier) * rowTable[currentRow].duration;
    int32_t steps = length < 2147483648.0f ? roundToInt(length) : INT32_MAX;
    steps = std::max(steps, 1);
    inverseRowLength = 1.0f / static_cast<float>(static_cast<int64_t>(steps) * blocksPerStep);
    stepsLeft = steps - 1;
}

void SpeechGenerator::computeTargets(int fromRow, int toRow, float t) {
    const PhonemeRow& p = rowTable[fromRow];
    const PhonemeRow& q = rowTable[toRow];
    const float f = t == 0.0f ? 0.0f : powXY(t, p.rank / q.rank);
    // Rows whose ranks lie far apart do not glide: the new row holds from its start.
    const PhonemeRow& s = std::fabs(q.rank - p.rank) > 8.0f ? q : p;
    auto at = [&](float PhonemeRow::*column) { return q.*column + (s.*column - q.*column) * f; };

    struct Formant {
        float frequency, bandwidth, level;
    };
    const Formant formants[kFormantResonators] = {
        {at(&PhonemeRow::freq0), 100.0f, at(&PhonemeRow::amp0)},
        {at(&PhonemeRow::freq1), at(&PhonemeRow::bw1), at(&PhonemeRow::amp1)},
        {at(&PhonemeRow::freq2), at(&PhonemeRow::bw2), at(&PhonemeRow::amp2)},
        {at(&PhonemeRow::freq3), at(&PhonemeRow::bw3), at(&PhonemeRow::amp3)},
        {3200.0f, 200.0f, at(&PhonemeRow::amp4)},
        {4000.0f, 500.0f, at(&PhonemeRow::amp56)},
        {6000.0f, 800.0f, at(&PhonemeRow::amp56)},
    };
    // A row held, or a pause between texts, asks for the same targets block after block; the
    // exponentials and cosines are computed only when an input changes.
    std::array<float, kTargetInputs> inputs;
    for (int k = 0; k < kFormantResonators; ++k) {
        inputs[3 * k] = formants[k].frequency * formantScale;
        inputs[3 * k + 1] = formants[k].bandwidth;
        inputs[3 * k + 2] = formants[k].level;
    }
    float* gains = inputs.data() + 3 * kFormantResonators;
    gains[0] = at(&PhonemeRow::gainVoice);
    gains[1] = at(&PhonemeRow::gainAspiration);
    gains[2] = at(&PhonemeRow::gainFrication);
    gains[3] = at(&PhonemeRow::gainBypass);
    gains[4] = rates.negPiPerRate;
    gains[5] = rates.twoPiPerRate;
    if (targetSetup.unchanged(inputs)) return;
    for (int k = 0; k < kFormantResonators; ++k)
        resonatorCoefs(rates.negPiPerRate, rates.twoPiPerRate, inputs[3 * k], inputs[3 * k + 1],
                       levelGain(inputs[3 * k + 2]), target + 3 * k);
    target[kSettingVoice] = levelGain(gains[0]);
    target[kSettingAspiration] = levelGain(gains[1]);
    target[kSettingFrication] = levelGain(gains[2]);
    target[kSettingBypass] = levelGain(gains[3]);
}

void SpeechGenerator::render(float* stereo, int n) {
    if (n <= 0) return;
    const float frames = static_cast<float>(n);
    float set[kSpeechSettings], increment[kSpeechSettings];
    for (int k = 0; k < kSpeechSettings; ++k) {
        set[k] = current[k];
        increment[k] = (target[k] - current[k]) / frames;
    }
    float y1[kFormantResonators], y2[kFormantResonators];
    for (int k = 0; k < kFormantResonators; ++k) {
        y1[k] = resonators[k].y1;
        y2[k] = resonators[k].y2;
    }
    float prevSource = previousSource;
    uint32_t seed = noiseSeed;
    float noiseLow = noiseState;
    float h1 = highPass1, h2 = highPass2;
    const float hp = rates.highPass, noisePole = rates.noisePole, noiseGain = rates.noiseGain;
    float outY1 = output.y1, outY2 = output.y2;
    const float outA = outputCoefs[0];
    const float outB = outputCoefs[1];
    const float outC = outputCoefs[2];

    // One generator for both noises: aspiration first, frication second.
    auto noise = [&] {
        seed = noiseNext(seed);
        noiseLow = noisePole * noiseLow + noiseToBipolar(seed);
        return noiseGain * noiseLow;
    };
    auto resonate = [&](int k, float x) {
        const float y = set[3 * k] * x + set[3 * k + 1] * y1[k] + set[3 * k + 2] * y2[k];
        y2[k] = y1[k];
        y1[k] = y;
        return y;
    };

    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kSpeechSettings; ++k) set[k] += increment[k];
        const float x = stereo[2 * i];
        const float source = set[kSettingVoice] * x + set[kSettingAspiration] * noise();
        float acc = resonate(0, source);
        acc = acc + resonate(1, source);
        // First difference of the source plus frication noise feeds R2..R6.
        const float diff = (source + set[kSettingFrication] * noise()) - prevSource;
        prevSource = source;
        // Alternating signs: + R0 + R1 - R2 + R3 - R4 + R5 - R6.
        for (int k = 2; k < kFormantResonators; ++k) acc = resonate(k, diff) - acc;
        const float u = set[kSettingBypass] * diff - acc;
        // Two high-pass stages, each the input minus a one-pole low-pass (corner near 84 Hz).
        const float v = u - h1;
        h1 = h1 + hp * v;
        const float w = v - h2;
        h2 = h2 + hp * w;
        const float y = outA * w + outB * outY1 + outC * outY2;
        outY2 = outY1;
        outY1 = y;
        const float out = y - w;
        stereo[2 * i] = out;
        stereo[2 * i + 1] = out;
    }

    std::copy(set, set + kSpeechSettings, current);
    for (int k = 0; k < kFormantResonators; ++k) {
        resonators[k].y1 = y1[k];
        resonators[k].y2 = y2[k];
    }
    previousSource = prevSource;
    noiseSeed = seed;
    noiseState = noiseLow;
    highPass1 = h1;
    highPass2 = h2;
    output.y1 = outY1;
    output.y2 = outY2;
}

}  // namespace vesperine
