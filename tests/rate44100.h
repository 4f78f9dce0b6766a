// The rate constants of 44100 Hz, at which most unit tests run.
#pragma once

#include "synth/units/synth_math.h"

namespace vesperine::test {

inline const RateConstants& rate44100() {
    static const RateConstants rate = rateConstants(44100);
    return rate;
}

}  // namespace vesperine::test
