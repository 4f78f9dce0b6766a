// Lane types: the per-sample arithmetic of the voice units is written once as a template over a
// lane type, `float` for one voice and `FloatX4` for four voices side by side, one per lane.
#pragma once

#include "synth/units/portable_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace vesperine {

// GCC vector extensions: the operators act lane by lane with the IEEE operations of the scalar
// types (SSE2 on x86-64, nothing wider is assumed), so a template body written for `float`
// computes, in every lane, exactly what it computes for one voice.
using FloatX4 = float __attribute__((vector_size(16)));
using UintX4 = uint32_t __attribute__((vector_size(16)));
using IntX4 = int32_t __attribute__((vector_size(16)));
using DoubleX4 = double __attribute__((vector_size(32)));
// Eight lanes: one AVX register, or two SSE registers. In SSE code they serve the stages of
// plain arithmetic only (the filters, the DC blocker, the gain), where the two halves' chains
// of dependent operations interleave; GCC compares and selects such vectors lane by lane in
// scalar code without AVX, so there the stages with conditions run each half as a FloatX4
// (see VoiceHalves). Code compiled for AVX2 runs every stage on all eight.
using FloatX8 = float __attribute__((vector_size(32)));
using UintX8 = uint32_t __attribute__((vector_size(32)));
using IntX8 = int32_t __attribute__((vector_size(32)));
using DoubleX8 = double __attribute__((vector_size(64)));

template <class F>
struct Lane;

template <>
struct Lane<float> {
    static constexpr int width = 1;
    using U = uint32_t;  // phases, noise states
    using I = int32_t;
    using M = bool;      // a per-lane condition
    using D = double;
};

template <>
struct Lane<FloatX4> {
    static constexpr int width = 4;
    using U = UintX4;
    using I = IntX4;
    using M = IntX4;  // all ones where true
    using D = DoubleX4;
};

template <>
struct Lane<FloatX8> {
    static constexpr int width = 8;
    using U = UintX8;
    using I = IntX8;
    using M = IntX8;
    using D = DoubleX8;
};

template <class F> using LaneU = typename Lane<F>::U;
template <class F> using LaneI = typename Lane<F>::I;
template <class F> using LaneM = typename Lane<F>::M;
template <class F> using LaneD = typename Lane<F>::D;

// ---------------------------------------------------------------------------------------------
// One lane's value, read and written from outside the lane arithmetic (gather and scatter).

inline float getLane(float v, int) { return v; }
inline uint32_t getLane(uint32_t v, int) { return v; }
inline int32_t getLane(int32_t v, int) { return v; }
inline void setLane(float& v, int, float x) { v = x; }
inline void setLane(uint32_t& v, int, uint32_t x) { v = x; }
inline void setLane(int32_t& v, int, int32_t x) { v = x; }
// A GCC vector type (the scalar types above are not).
template <class V>
concept LaneVector = requires(V v) { v[0]; } && !std::is_pointer_v<V>;

template <LaneVector V>
inline auto getLane(const V& v, int i) { return v[i]; }
template <LaneVector V, class T>
inline void setLane(V& v, int i, T x) { v[i] = x; }

// Moves one lane between a unit's field and the lane value: into the lanes when `in`. The bits
// move as they are: a signed field may sit in unsigned lanes, never a float in integer ones.
template <class V, class T>
inline void moveLane(V& lanes, T& field, int i, bool in) {
    using E = decltype(getLane(lanes, i));
    static_assert(sizeof(E) == sizeof(T) &&
                  std::is_floating_point_v<E> == std::is_floating_point_v<T>);
    if (in) setLane(lanes, i, static_cast<E>(field));
    else field = static_cast<T>(getLane(lanes, i));
}

// Lane i from (in) or back to (!in) a unit record, for every pair of lane value and field that
// the lane struct's fields(unit, visit) names: the one list of what a unit keeps in lanes.
template <class Lanes, class Unit>
inline void moveFields(Lanes& lanes, Unit& unit, int i, bool in) {
    lanes.fields(unit, [i, in](auto& values, auto& field) { moveLane(values, field, i, in); });
}

// The same value in every lane.
template <class V, class T>
inline V splat(T x) {
    if constexpr (std::is_same_v<V, T>) return x;
    else return V{} + x;
}

// ---------------------------------------------------------------------------------------------
// Lane-wise helpers with one meaning for both lane types.

inline float select(bool m, float a, float b) { return m ? a : b; }
inline uint32_t select(bool m, uint32_t a, uint32_t b) { return m ? a : b; }
inline int32_t select(bool m, int32_t a, int32_t b) { return m ? a : b; }
template <LaneVector M, LaneVector V>
inline V select(M m, V a, V b) { return m ? a : b; }

inline bool notLane(bool m) { return !m; }
template <LaneVector M>
inline M notLane(M m) { return ~m; }

inline bool anyLane(bool m) { return m; }
template <LaneVector M>
inline bool anyLane(M m) {
#if defined(__SSE2__)
    FloatX4 parts[sizeof(M) / sizeof(FloatX4)];
    std::memcpy(parts, &m, sizeof m);
    int signs = 0;
    for (const FloatX4& part : parts) signs |= __builtin_ia32_movmskps(part);
    return signs != 0;
#elif defined(__wasm_simd128__)
    v128_t parts[sizeof(M) / sizeof(v128_t)];
    std::memcpy(parts, &m, sizeof m);
    v128_t bits = parts[0];
    for (const v128_t& part : parts) bits = wasm_v128_or(bits, part);
    return wasm_v128_any_true(bits);
#else
    auto bits = m[0];
    for (int i = 1; i < static_cast<int>(sizeof(M) / sizeof(m[0])); ++i) bits |= m[i];
    return bits != 0;
#endif
}

// Reinterpretations, lane by lane.
inline int32_t asSigned(uint32_t x) { return static_cast<int32_t>(x); }
inline uint32_t asUnsigned(int32_t x) { return static_cast<uint32_t>(x); }
inline float asFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t asBits(float x) { return std::bit_cast<uint32_t>(x); }
inline IntX4 asSigned(UintX4 x) { return std::bit_cast<IntX4>(x); }
inline UintX4 asUnsigned(IntX4 x) { return std::bit_cast<UintX4>(x); }
inline FloatX4 asFloat(UintX4 bits) { return std::bit_cast<FloatX4>(bits); }
inline UintX4 asBits(FloatX4 x) { return std::bit_cast<UintX4>(x); }
inline IntX8 asSigned(UintX8 x) { return std::bit_cast<IntX8>(x); }
inline UintX8 asUnsigned(IntX8 x) { return std::bit_cast<UintX8>(x); }
inline FloatX8 asFloat(UintX8 bits) { return std::bit_cast<FloatX8>(bits); }
inline UintX8 asBits(FloatX8 x) { return std::bit_cast<UintX8>(x); }

// Lane-wise comparisons giving a LaneM.
inline bool lessThan(uint32_t a, uint32_t b) { return a < b; }
// Unsigned order as signed order with the sign bits flipped: SSE2 compares signed integers only.
template <LaneVector U>
inline auto lessThan(U a, U b) {
    return asSigned(a ^ 0x80000000u) < asSigned(b ^ 0x80000000u);
}

// One stereo frame (left, right) of each of two interleaved buffers as one register: the first
// buffer's in lanes 0 and 1, the second's in lanes 2 and 3. Eight-byte moves, so nothing passes
// through memory lane by lane.
using FramePair = double __attribute__((vector_size(16)));

inline FloatX4 loadFrames(const float* first, const float* second) {
    double a, b;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return std::bit_cast<FloatX4>(FramePair{a, b});
}

// Frame `which` (0 or 1) of such a register back into its buffer.
inline void storeFrame(float* to, FloatX4 frames, int which) {
    const double d = std::bit_cast<FramePair>(frames)[which];
    std::memcpy(to, &d, sizeof d);
}

// Frame by frame through up to four interleaved stereo buffers side by side, in two such
// registers (buffers 0 and 1, buffers 2 and 3); `step` turns both into their outputs in place,
// and the first `count` buffers take them back. Buffers past the count repeat the first.
template <class Step>
inline void stepFramesSideBySide(float* const* buffers, int count, int frames, Step step) {
    float* b[4];
    for (int k = 0; k < 4; ++k) b[k] = buffers[k < count ? k : 0];
    for (int i = 0; i < frames; ++i) {
        FloatX4 low = loadFrames(b[0] + 2 * i, b[1] + 2 * i);
        FloatX4 high = loadFrames(b[2] + 2 * i, b[3] + 2 * i);
        step(low, high);
        storeFrame(b[0] + 2 * i, low, 0);
        if (count > 1) storeFrame(b[1] + 2 * i, low, 1);
        if (count > 2) storeFrame(b[2] + 2 * i, high, 0);
        if (count > 3) storeFrame(b[3] + 2 * i, high, 1);
    }
}

// Float <-> double, exact widening and one rounding back, lane by lane. The double vector
// lives in two SSE registers; these are always inlined, so no call passes it (the build turns
// off GCC's note on the ABI of 32-byte vectors without AVX, -Wno-psabi).
inline double widen(float x) { return x; }
[[gnu::always_inline]] inline DoubleX4 widen(FloatX4 x) { return __builtin_convertvector(x, DoubleX4); }
inline float narrow(double x) { return static_cast<float>(x); }
[[gnu::always_inline]] inline FloatX4 narrow(DoubleX4 x) { return __builtin_convertvector(x, FloatX4); }
[[gnu::always_inline]] inline DoubleX8 widen(FloatX8 x) { return __builtin_convertvector(x, DoubleX8); }
[[gnu::always_inline]] inline FloatX8 narrow(DoubleX8 x) { return __builtin_convertvector(x, FloatX8); }

// Signed integer to float, rounded to nearest.
inline float toFloat(int32_t x) { return static_cast<float>(x); }
inline FloatX4 toFloat(IntX4 x) { return __builtin_convertvector(x, FloatX4); }
inline FloatX8 toFloat(IntX8 x) { return __builtin_convertvector(x, FloatX8); }

// Nearest integer, ties to even (the caller runs in round-to-nearest mode).
// NaN and values outside the signed 32-bit range give 0x80000000.
// On x86 the conversion is the SSE unit's, like every other float operation: std::lrint is not
// the same everywhere (mingw-w64's rounds in the x87 unit, under the x87 control word's mode).
inline int32_t roundToInt(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int32_t>(std::lrint(x));
#endif
}

// The same lane by lane. The vector form is SSE2's conversion, which rounds by the current
// mode and gives 0x80000000 for every such value; WebAssembly rounds to a whole float (ties to
// even, its only mode), converts it exactly and puts 0x80000000 where SSE2 does.
inline int32_t roundLanes(float x) { return roundToInt(x); }
inline IntX4 roundLanes(FloatX4 x) {
#if defined(__SSE2__)
    return std::bit_cast<IntX4>(__builtin_ia32_cvtps2dq(x));
#elif defined(__wasm_simd128__)
    const IntX4 whole = std::bit_cast<IntX4>(
        wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(std::bit_cast<v128_t>(x))));
    const IntX4 inRange = (x >= -2147483648.0f) & (x < 2147483648.0f);
    return select(inRange, whole, IntX4{} + INT32_MIN);
#else
    IntX4 r;
    for (int i = 0; i < 4; ++i) r[i] = roundLanes(x[i]);
    return r;
#endif
}

// Two conversions of four: SSE2's rounding, whichever registers the caller is compiled for.
[[gnu::always_inline]] inline IntX8 roundLanes(FloatX8 x) {
    FloatX4 halves[2];
    std::memcpy(halves, &x, sizeof x);
    const IntX4 low = roundLanes(halves[0]), high = roundLanes(halves[1]);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// std::floor, lane by lane: every float of magnitude 2^23 or more is whole already, and zeros
// keep their sign.
inline float floorLanes(float x) { return floorFloat(x); }
template <LaneVector F>
inline F floorLanes(F x) {
    using I = typename Lane<F>::I;
    const auto magnitude = asBits(x) & 0x7FFFFFFFu;
    const I small = (asSigned(magnitude) < 0x4B000000) & (magnitude != 0u);
    const F whole = __builtin_convertvector(__builtin_convertvector(select(small, x, F{}), I), F);
    const F down = select(whole > x, whole - 1.0f, whole);
    return select(small, down, x);
}

}  // namespace vesperine
