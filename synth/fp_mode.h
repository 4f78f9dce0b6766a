// Runs the synthesizer's arithmetic in its own floating-point mode and restores the caller's.
#pragma once

#include <cfloat>
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#elif !defined(__wasm__)
#include <cfenv>
#endif

// Every float operation must round to float, as on every platform the sound is compared on: on
// x86 that is the SSE unit, never the x87 one with its wider registers.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float");
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2_MATH__)
#error "the synthesizer needs SSE2 arithmetic on x86 (-msse2 -mfpmath=sse)"
#endif

namespace vesperine {

// Round to nearest (ties to even), every exception masked, no flush-to-zero, for the scope's
// life; the caller's mode and flags come back when it ends. Every entry point that computes
// sound and every job a block hands to another thread opens one, so the bytes do not depend on
// the mode of the thread that runs them. Cheap enough to open per call: on x86 only the SSE
// unit's control register is read, and written only when it differs (all the synthesizer's
// float arithmetic and conversions run there); WebAssembly has one mode only.
class ScopedSynthFpMode {
public:
#if defined(__SSE2__)
    ScopedSynthFpMode() : saved_(_mm_getcsr()) {
        if ((saved_ & ~kFlags) != kSynthCsr) _mm_setcsr(kSynthCsr | (saved_ & kFlags));
    }
    ~ScopedSynthFpMode() {
        if ((saved_ & ~kFlags) != kSynthCsr) _mm_setcsr(saved_);
    }
#elif defined(__wasm__)
    ScopedSynthFpMode() {}  // not trivial, so that an unused scope is no warning
#else
    ScopedSynthFpMode() {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~ScopedSynthFpMode() { std::fesetenv(&saved_); }
#endif
    ScopedSynthFpMode(const ScopedSynthFpMode&) = delete;
    ScopedSynthFpMode& operator=(const ScopedSynthFpMode&) = delete;

private:
#if defined(__SSE2__)
    // Exceptions masked (0x1F80), round to nearest, flush-to-zero and denormals-are-zero off.
    static constexpr uint32_t kSynthCsr = 0x1F80;
    static constexpr uint32_t kFlags = 0x3F;  // the sticky exception flags, left as they are
    uint32_t saved_;
#elif !defined(__wasm__)
    std::fenv_t saved_;
#endif
};

}  // namespace vesperine
