// The synthesizer units' sample rate for one scope: set on entry, and the rate before it (when
// there was one) set again on exit, so that a test at another rate leaves the next at its own.
#pragma once

#include "synth/units/synth_math.h"

namespace vesperine::test {

class SampleRateScope {
public:
    explicit SampleRateScope(int32_t sampleRate) : previous_(rate.sampleRate) { setSampleRate(sampleRate); }
    ~SampleRateScope() {
        if (previous_ != 0 && previous_ != rate.sampleRate) setSampleRate(previous_);
    }
    SampleRateScope(const SampleRateScope&) = delete;
    SampleRateScope& operator=(const SampleRateScope&) = delete;

private:
    int32_t previous_;
};

}  // namespace vesperine::test
