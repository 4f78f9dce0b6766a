// Runs the synthesizer's arithmetic in its own floating-point mode and restores the caller's.
#pragma once

#include <cfenv>
#include <cfloat>
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Every float operation must round to float, as on every platform the sound is compared on: on
// x86 that is the SSE unit, never the x87 one with its wider registers.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float");
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2_MATH__)
#error "the synthesizer needs SSE2 arithmetic on x86 (-msse2 -mfpmath=sse)"
#endif

namespace vesperine {

// Round to nearest (ties to even), every exception masked, no flush-to-zero; the caller's
// control state and flags come back when the scope ends.
class ScopedSynthFpMode {
public:
    ScopedSynthFpMode() {
#if defined(__SSE2__)
        // The SSE unit is saved and set directly: mingw-w64's fesetenv leaves its control and
        // status register as it finds it, in both directions.
        savedCsr_ = _mm_getcsr();
#endif
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
#if defined(__SSE2__)
        _mm_setcsr(kSynthCsr);
#endif
    }
    ~ScopedSynthFpMode() {
        std::fesetenv(&saved_);
#if defined(__SSE2__)
        _mm_setcsr(savedCsr_);
#endif
    }
    ScopedSynthFpMode(const ScopedSynthFpMode&) = delete;
    ScopedSynthFpMode& operator=(const ScopedSynthFpMode&) = delete;

private:
    std::fenv_t saved_;
#if defined(__SSE2__)
    // Exceptions masked (0x1F80), round to nearest, flush-to-zero and denormals-are-zero off,
    // no flag raised.
    static constexpr uint32_t kSynthCsr = 0x1F80;
    uint32_t savedCsr_ = 0;
#endif
};

}  // namespace vesperine
