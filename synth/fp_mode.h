// Runs the synthesizer's arithmetic in its own floating-point mode and restores the caller's.
#pragma once

#include <cfenv>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vesperine {

// Round to nearest (ties to even), every exception masked, no flush-to-zero; the caller's
// control state and flags come back when the scope ends.
class ScopedSynthFpMode {
public:
    ScopedSynthFpMode() {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
#if defined(__SSE2__)
        _mm_setcsr(_mm_getcsr() & ~0x8040u);  // flush-to-zero and denormals-are-zero off
#endif
    }
    ~ScopedSynthFpMode() { std::fesetenv(&saved_); }
    ScopedSynthFpMode(const ScopedSynthFpMode&) = delete;
    ScopedSynthFpMode& operator=(const ScopedSynthFpMode&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace vesperine
