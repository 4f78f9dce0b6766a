// Block-rate envelope: linear attack, exponential decay, sloped sustain and release.
#include "synth/units/envelope.h"

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {
constexpr float kTop = 128.0f;
// A level at or below this ends the envelope.
constexpr float kFloor = 0.0001220703125f;  // 2^-13
}  // namespace

void Envelope::reset() { stage = kOff; }

void Envelope::setParams(ParamSpan<kEnvParamCount> p) {
    if (setup.unchanged(p)) return;
    // 128 per block at 0 (one block to the top), 2 at 64, about 0.0333 at 127.
    attackStep = pow2(p[kEnvAttack] * -0.09375f + 7.0f);
    // 0 at 0 (one block), 1 - 2^-5.5 at 64, 1 - 2^-10.9 at 127.
    decayFactor = 1.0f - pow2Span11(1.0f - p[kEnvDecay] * (1.0f / 128.0f));
    sustainLevel = p[kEnvSustain];
    // About 0.92 at 0, exactly 1 at 64, about 1.088 at 127.
    sustainFactor = pow2((p[kEnvSustainSlope] - 64.0f) * 0.0019375f);
    releaseFactor = 1.0f - pow2Span11(1.0f - p[kEnvRelease] * (1.0f / 128.0f));
    amount = p[kEnvAmount] * (1.0f / 128.0f);
}

void Envelope::attackRule() {
    level = level + attackStep;
    if (level >= kTop) {
        level = kTop;
        stage = kDecay;
    }
}

void Envelope::releaseRule() {
    level = level * releaseFactor;
    if (level <= kFloor) {
        level = 0;
        stage = kOff;
    }
}

// A rule that changes the stage on the gate hands over to the new stage's rule in the same tick.
void Envelope::tick(bool gate) {
    switch (stage) {
        case kOff:
            if (gate) {
                stage = kAttack;
                attackRule();
            } else {
                level = 0;
            }
            break;
        case kAttack:
            if (!gate) {
                stage = kRelease;
                releaseRule();
            } else {
                attackRule();
            }
            break;
        case kDecay:
            if (!gate) {
                stage = kRelease;
                releaseRule();
            } else {
                level = level * decayFactor;
                if (sustainLevel >= level) {
                    level = sustainLevel;
                    stage = kSustain;
                } else if (level <= kFloor) {
                    level = 0;
                    stage = kOff;
                }
            }
            break;
        case kSustain:
            if (!gate) {
                stage = kRelease;
                releaseRule();
            } else {
                level = level * sustainFactor;
                if (level <= kFloor) {
                    level = 0;
                    stage = kOff;
                } else if (level >= kTop) {
                    level = kTop;
                }
            }
            break;
        case kRelease:
            if (gate) {
                stage = kAttack;
                attackRule();
            } else {
                releaseRule();
            }
            break;
        default: break;
    }
    output = level * amount;
}

}  // namespace vesperine
