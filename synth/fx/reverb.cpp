// Global stereo reverb: four damped combs and two all-passes per side, then a low cut.
#include "synth/fx/reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

// Whether this build has the reverb's AVX2 variant (x86 with GCC's target attributes).
#if !defined(VESPERINE_AVX2_LANES)
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VESPERINE_AVX2_LANES 1
#else
#define VESPERINE_AVX2_LANES 0
#endif
#endif

namespace vesperine {

namespace {

// Exact single-precision bases of the six feedback gains.
constexpr float kGainBase[6] = {0.9663845896720886f, 0.9581863880157471f, 0.9537839293479919f,
                                0.9509331583976746f, 0.9942600727081299f, 0.9980447292327881f};

// ---------------------------------------------------------------------------------------------
// The underflow rule. A block flushes the lines when one of its operations gave a result that
// is tiny (below 2^-126 after rounding to 24 bits with an unbounded exponent) and inexact: an
// IEEE underflow with the exceptions masked and tininess detected after rounding, as the SSE
// unit flags it. A sum of floats is never both (a sum below 2^-126 is a multiple of 2^-149, so
// exact), which leaves the products, each of a block coefficient and a signal value.

// Exact, as the product of two floats is exact in double: inexact, and tiny, i.e. below 2^-127,
// or below 2^-126 and still below it when rounded to 24 bits.
bool productUnderflows(float c, float v) {
    const double exact = static_cast<double>(c) * v;
    if (static_cast<double>(c * v) == exact) return false;
    const double m = std::fabs(exact);
    if (m < 0x1p-127) return true;
    return m < 0x1p-126 && static_cast<float>(m * 0x1p127) < 2.0f;
}

// The screen in front of it, which can only miss nothing. A product c v can only underflow when
// 0 < |v| < 2^-126 / |c|; one bound T >= 2^-126 / |c| for the smallest nonzero coefficient serves
// every product of the block. Signals below it are rare (the guard keeps the loops far above),
// zeros are common (empty lines, a silent send, a settled low cut) and never underflow. The key
// of a value is its magnitude's bits minus one, read as a float: ordered as the magnitudes for
// every nonzero value, and not a number for zero, which the minimum then skips.
template <class V>
inline V screenKey(V v) {
    return asFloat((asBits(v) & 0x7FFFFFFFu) - 1u);
}

// The smaller of each lane, and `least` where `v` is not a number (SSE's minps): the keys of a
// group are gathered into a `least` that starts at infinity, so that it never is one.
inline FloatX4 minKeys(FloatX4 v, FloatX4 least) {
#if defined(__SSE2__)
    return __builtin_ia32_minps(v, least);
#else
    return select(v < least, v, least);
#endif
}
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr FloatX4 kNoKey = {kInf, kInf, kInf, kInf};

// The key of the bound: a power of two T >= 2^-126 / |c| for the smallest nonzero coefficient.
float screenBound(const float* coefficients, int count) {
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();  // no key is below it
    float smallest = kInf;
    for (int j = 0; j < count; ++j) {
        const float c = std::fabs(coefficients[j]);
        if (c > 0.0f) smallest = std::min(smallest, c);  // zero (and NaN) never give a tiny product
    }
    if (!(smallest < kInf)) return kNone;
    const int exponent = -126 - std::ilogb(smallest);  // -253..23
    if (exponent < -149) return kNone;  // |c v| >= 2^-149 |c| >= 2^-126 for every v != 0
    const uint32_t bound = exponent < -126 ? 1u << (exponent + 149)  // subnormal
                                           : static_cast<uint32_t>(exponent + 127) << 23;
    return asFloat(bound - 1u);
}

// ---------------------------------------------------------------------------------------------
// The arithmetic of one step, for one frame (float) or several (lanes).

// A comb's loop low-pass, given b = g d +- x: returns the difference the damping scales.
template <class F>
inline F combStep(F b, F& c, F damp) {
    const F t = b - c;
    c = c + damp * t;
    return t;
}

// An all-pass: w = in + g d goes into the line; returns d - g w.
template <class F>
inline F allPass(F in, F d, F g, F& w) {
    w = in + g * d;
    return d - g * w;
}

// The output low cut: returns the difference the coefficient scales; the output is y - low.
template <class F>
inline F lowCutStep(F y, F& low, F cut) {
    const F t = y - low;
    low = low + cut * t;
    return t;
}

// One frame of one side's combs and all-passes in plain floats, with every product tested
// exactly; returns the second all-pass's output. `d` holds the values the frame reads from the
// side's six lines (combs 1..4, all-passes 1 and 2); `w` receives the values it writes there.
inline float combsAndAllPasses(float x, const float* g, float damp, const float* d, float* w,
                               float* comb, bool& underflowed) {
    for (int j = 0; j < 4; ++j) {
        const float echo = g[j] * d[j];
        const float t = combStep(j % 2 == 0 ? echo + x : echo - x, comb[j], damp);
        w[j] = comb[j];
        underflowed |= productUnderflows(g[j], d[j]) || productUnderflows(damp, t);
    }
    // The new comb states are summed, so a comb's echo is heard in the frame it returns.
    float y = ((comb[0] + comb[1]) + comb[2]) + comb[3];
    for (int j = 4; j < 6; ++j) {
        y = allPass(y, d[j], g[j], w[j]);
        underflowed |= productUnderflows(g[j], d[j]) || productUnderflows(g[j], w[j]);
    }
    return y;
}

// The same for the low cut: returns the output.
inline float lowCutFrame(float y, float& low, float cut, bool& underflowed) {
    underflowed |= productUnderflows(cut, lowCutStep(y, low, cut));
    return y - low;
}

// ---------------------------------------------------------------------------------------------
// Four frames at a time. The combs' inputs g d +- x, the sums and the all-passes run along time
// (four frames of one line in four lanes); the combs' recursions run across the lines (the four
// combs of one side in four lanes, frame by frame), with a transposition each way. A register of
// four lanes holds one side (SSE2, WebAssembly); one of eight, both (AVX2): the left in its low
// half, the right in its high half.

template <class V>
constexpr int kSidesPerRegister = sizeof(V) / sizeof(FloatX4);

struct Coefficients {
    float gain[6], damp, cut, inputGain;
    FloatX4 bound;  // the screen's bound, as a key
};

inline FloatX4 load4(const float* p) {
    FloatX4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, FloatX4 v) { std::memcpy(p, &v, sizeof v); }

// One side's four lanes of a register, and the two sides' lanes as one register. The eight-lane
// helpers serve the AVX2 variant alone, which builds for other processors lack.
inline FloatX4 sideHalf(FloatX4 v, int) { return v; }
[[maybe_unused]] inline FloatX8 sideHalves(FloatX4 left, FloatX4 right) {
    return __builtin_shufflevector(left, right, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[maybe_unused]] inline FloatX4 sideHalf(FloatX8 v, int side) {
    return side == 0 ? __builtin_shufflevector(v, v, 0, 1, 2, 3) : __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
// The same four lanes for every side a register holds.
template <class V>
inline V forEachSide(FloatX4 v) {
    if constexpr (kSidesPerRegister<V> == 1) return v;
    else return sideHalves(v, v);
}

// Eight lanes, only in code compiled for AVX2, where this is its vminps.
[[maybe_unused]] inline FloatX8 minKeys(FloatX8 v, FloatX8 least) { return select(v < least, v, least); }

// The four registers' lanes as the columns of each four-by-four square (each side's half).
// Spelled on integers, which lets x86 run the moves on more of its ports than float shuffles.
using PairsX2 = int64_t __attribute__((vector_size(16)));
using PairsX4 = int64_t __attribute__((vector_size(32)));
template <class V>
inline void transpose(V& a, V& b, V& c, V& d) {
    using I = LaneI<V>;
    using Pairs = std::conditional_t<kSidesPerRegister<V> == 1, PairsX2, PairsX4>;
    const I ia = std::bit_cast<I>(a), ib = std::bit_cast<I>(b);
    const I ic = std::bit_cast<I>(c), id = std::bit_cast<I>(d);
    if constexpr (kSidesPerRegister<V> == 1) {
        const auto ab0 = std::bit_cast<Pairs>(__builtin_shufflevector(ia, ib, 0, 4, 1, 5));
        const auto ab1 = std::bit_cast<Pairs>(__builtin_shufflevector(ia, ib, 2, 6, 3, 7));
        const auto cd0 = std::bit_cast<Pairs>(__builtin_shufflevector(ic, id, 0, 4, 1, 5));
        const auto cd1 = std::bit_cast<Pairs>(__builtin_shufflevector(ic, id, 2, 6, 3, 7));
        a = std::bit_cast<V>(__builtin_shufflevector(ab0, cd0, 0, 2));
        b = std::bit_cast<V>(__builtin_shufflevector(ab0, cd0, 1, 3));
        c = std::bit_cast<V>(__builtin_shufflevector(ab1, cd1, 0, 2));
        d = std::bit_cast<V>(__builtin_shufflevector(ab1, cd1, 1, 3));
    } else {
        const auto ab0 = std::bit_cast<Pairs>(__builtin_shufflevector(ia, ib, 0, 8, 1, 9, 4, 12, 5, 13));
        const auto ab1 = std::bit_cast<Pairs>(__builtin_shufflevector(ia, ib, 2, 10, 3, 11, 6, 14, 7, 15));
        const auto cd0 = std::bit_cast<Pairs>(__builtin_shufflevector(ic, id, 0, 8, 1, 9, 4, 12, 5, 13));
        const auto cd1 = std::bit_cast<Pairs>(__builtin_shufflevector(ic, id, 2, 10, 3, 11, 6, 14, 7, 15));
        a = std::bit_cast<V>(__builtin_shufflevector(ab0, cd0, 0, 4, 2, 6));
        b = std::bit_cast<V>(__builtin_shufflevector(ab0, cd0, 1, 5, 3, 7));
        c = std::bit_cast<V>(__builtin_shufflevector(ab1, cd1, 0, 4, 2, 6));
        d = std::bit_cast<V>(__builtin_shufflevector(ab1, cd1, 1, 5, 3, 7));
    }
}

// Four consecutive values of each line, from `at` on: `room` values before the line's end,
// after which it continues at its start. Without wraps every window lies before the end.
template <bool wraps>
struct Windows {
    float* const* at;
    const int32_t* room;
    const int32_t* length;
    int32_t offset;  // frames past `at`, before the line's end (only without wraps)
    FloatX4 load(int j) const {
        if (!wraps || room[j] >= 4) return load4(at[j] + offset);
        FloatX4 v;
        for (int f = 0; f < 4; ++f) v[f] = at[j][f < room[j] ? f : f - length[j]];
        return v;
    }
    void store(int j, FloatX4 v) const {
        if (!wraps || room[j] >= 4) return store4(at[j] + offset, v);
        for (int f = 0; f < 4; ++f) at[j][f < room[j] ? f : f - length[j]] = v[f];
    }
};

// What the screen needs to test a group exactly when it fires: the values the group read from
// the lines (lines in record order, then frames) and the comb states it started from.
struct GroupStart {
    float read[12][4];
    float comb[8];
};

// Slot j (combs 1..4, all-passes 1 and 2) of the sides from `side` on, read and written.
template <class V, bool wraps>
inline V loadSides(const Windows<wraps>& lines, int side, int j, GroupStart& start) {
    FloatX4 half[kSidesPerRegister<V>];
    for (int s = 0; s < kSidesPerRegister<V>; ++s) {
        half[s] = lines.load(6 * (side + s) + j);
        store4(start.read[6 * (side + s) + j], half[s]);
    }
    if constexpr (kSidesPerRegister<V> == 1) return half[0];
    else return sideHalves(half[0], half[1]);
}
template <class V, bool wraps>
inline void storeSides(const Windows<wraps>& lines, int side, int j, V v) {
    for (int s = 0; s < kSidesPerRegister<V>; ++s) lines.store(6 * (side + s) + j, sideHalf(v, s));
}

// The combs and all-passes of the sides from `side` on, over four frames; returns the second
// all-pass's outputs. `comb` holds those sides' comb states; `least` gathers the screen's keys.
template <class V, bool wraps>
inline V combsAndAllPassesGroup(const Windows<wraps>& lines, int side, V x, const Coefficients& k,
                                V& comb, V& least, GroupStart& start) {
    V b[4];
    for (int j = 0; j < 4; ++j) {
        const V d = loadSides<V>(lines, side, j, start);
        const V echo = k.gain[j] * d;
        b[j] = j % 2 == 0 ? echo + x : echo - x;
        least = minKeys(screenKey(d), least);
    }
    // Frame by frame, the four combs side by side.
    transpose(b[0], b[1], b[2], b[3]);
    V c[4];
    for (int f = 0; f < 4; ++f) {
        least = minKeys(screenKey(combStep(b[f], comb, V{} + k.damp)), least);
        c[f] = comb;
    }
    transpose(c[0], c[1], c[2], c[3]);
    for (int j = 0; j < 4; ++j) storeSides(lines, side, j, c[j]);

    const V sum = ((c[0] + c[1]) + c[2]) + c[3];
    const V d1 = loadSides<V>(lines, side, 4, start), d2 = loadSides<V>(lines, side, 5, start);
    V w1, w2;
    const V y1 = allPass(sum, d1, V{} + k.gain[4], w1);
    const V y2 = allPass(y1, d2, V{} + k.gain[5], w2);
    storeSides(lines, side, 4, w1);
    storeSides(lines, side, 5, w2);
    least = minKeys(screenKey(d1), least);
    least = minKeys(screenKey(w1), least);
    least = minKeys(screenKey(d2), least);
    least = minKeys(screenKey(w2), least);
    return y2;
}

// The low cut is a recursion of its own: it runs one group behind the combs and all-passes, so
// that the two recursions go on side by side. It works on one frame's (left, right) twice over,
// so that its state never moves between lanes.
struct LowCutLanes {
    FloatX4 low;        // (left, right) twice
    FloatX4 y[2];       // the pending group's all-pass outputs: left, right, four frames each
    float* mainMix;     // where its frames go; null when none is pending
};

template <int f>
inline FloatX4 framePair(const FloatX4* y) {
    return __builtin_shufflevector(y[0], y[1], f, 4 + f, f, 4 + f);
}

[[gnu::noinline, gnu::cold]] bool lowCutUnderflows(float cut, FloatX4 low, const FloatX4* y) {
    bool underflowed = false;
    float lows[2] = {low[0], low[1]};
    for (int f = 0; f < 4; ++f)
        for (int side = 0; side < 2; ++side) lowCutFrame(y[side][f], lows[side], cut, underflowed);
    return underflowed;
}

// The pending group's low cut, into the main mix.
inline void finishLowCut(LowCutLanes& lanes, float cut, FloatX4 bound, bool& underflowed) {
    const FloatX4 before = lanes.low, c = splat<FloatX4>(cut);
    const FloatX4 y[4] = {framePair<0>(lanes.y), framePair<1>(lanes.y), framePair<2>(lanes.y),
                          framePair<3>(lanes.y)};
    FloatX4 t[4], out[4];
    for (int f = 0; f < 4; ++f) {
        t[f] = lowCutStep(y[f], lanes.low, c);
        out[f] = y[f] - lanes.low;
    }
    store4(lanes.mainMix, load4(lanes.mainMix) + __builtin_shufflevector(out[0], out[1], 0, 1, 4, 5));
    store4(lanes.mainMix + 4, load4(lanes.mainMix + 4) + __builtin_shufflevector(out[2], out[3], 0, 1, 4, 5));
    lanes.mainMix = nullptr;
    const FloatX4 least = minKeys(screenKey(__builtin_shufflevector(t[0], t[1], 0, 1, 4, 5)),
                                  minKeys(screenKey(__builtin_shufflevector(t[2], t[3], 0, 1, 4, 5)), kNoKey));
    if (anyLane(least < bound) && !underflowed) [[unlikely]]
        underflowed = lowCutUnderflows(cut, before, lanes.y);
}

// Whether a product of the four frames' combs and all-passes from `start` on underflowed, frame
// by frame in plain floats: the same operations on the same values, each product tested exactly.
[[gnu::noinline, gnu::cold]] bool groupUnderflows(const Coefficients& k, const float* send,
                                                  GroupStart start) {
    bool underflowed = false;
    for (int f = 0; f < 4; ++f) {
        const float x = send[f] * k.inputGain + denormGuard;
        underflowed |= productUnderflows(k.inputGain, send[f]);
        for (int side = 0; side < 2; ++side) {
            float d[6], w[6];
            for (int j = 0; j < 6; ++j) d[j] = start.read[6 * side + j][f];
            combsAndAllPasses(x, k.gain, k.damp, d, w, start.comb + 4 * side, underflowed);
        }
    }
    return underflowed;
}

// The comb states of both sides in registers of V.
template <class V>
struct CombLanes {
    static constexpr int count = 2 / kSidesPerRegister<V>;
    V state[count];
};

// Four frames, both sides; the low cut of the group before them runs alongside, and theirs is
// left pending.
template <class V, bool wraps>
inline void renderGroup(const Windows<wraps>& lines, const float* send, float* mainMix,
                        const Coefficients& k, CombLanes<V>& comb, LowCutLanes& lowCut,
                        bool& underflowed) {
    if (lowCut.mainMix) finishLowCut(lowCut, k.cut, k.bound, underflowed);
    GroupStart start;
    std::memcpy(start.comb, comb.state, sizeof start.comb);
    const FloatX4 s = load4(send);
    const V x = forEachSide<V>(s * k.inputGain + denormGuard);
    V least = forEachSide<V>(minKeys(screenKey(s), kNoKey));
    for (int r = 0; r < comb.count; ++r) {
        const V out = combsAndAllPassesGroup(lines, r, x, k, comb.state[r], least, start);
        for (int side = 0; side < kSidesPerRegister<V>; ++side) lowCut.y[r + side] = sideHalf(out, side);
    }
    lowCut.mainMix = mainMix;
    FloatX4 fewest = sideHalf(least, 0);
    if constexpr (kSidesPerRegister<V> == 2) fewest = minKeys(fewest, sideHalf(least, 1));
    if (anyLane(fewest < k.bound) && !underflowed) [[unlikely]]
        underflowed = groupUnderflows(k, send, start);
}

// ---------------------------------------------------------------------------------------------
// A block: groups of four frames, then the frames left over one by one.
template <class V>
inline void renderBlock(Reverb& r, const float* send, float* mainMix, int n) {
    Coefficients k;
    std::memcpy(k.gain, r.gain, sizeof k.gain);
    k.damp = r.damping;
    k.cut = r.lowCut;
    k.inputGain = r.inputGain;
    const float all[9] = {r.gain[0], r.gain[1], r.gain[2], r.gain[3], r.gain[4], r.gain[5],
                          r.damping, r.lowCut, r.inputGain};
    k.bound = splat<FloatX4>(screenBound(all, 9));

    CombLanes<V> comb;
    static_assert(sizeof comb.state == sizeof r.combState);
    std::memcpy(comb.state, r.combState, sizeof comb.state);
    LowCutLanes lowCut{{r.lowCutState[0], r.lowCutState[1], r.lowCutState[0], r.lowCutState[1]}, {}, nullptr};
    bool underflowed = false;

    // Each line's place (`at`) and the frames left before its end (`room`).
    float* at[12];
    int32_t room[12];
    for (int j = 0; j < 12; ++j) {
        at[j] = r.line + r.start[j] + r.position[j];
        room[j] = r.length[j] - r.position[j];
    }
    int i = 0;
    while (i + 4 <= n) {
        int32_t frames = n - i;  // as many groups as fit before the first line's end
        for (int j = 0; j < 12; ++j) frames = std::min(frames, room[j]);
        int groups = frames / 4;
        if (groups == 0) {
            renderGroup(Windows<true>{at, room, r.length, 0}, send + i, mainMix + 2 * i, k, comb, lowCut,
                        underflowed);
            groups = 1;
        } else {
            for (int g = 0; g < groups; ++g)
                renderGroup(Windows<false>{at, room, r.length, 4 * g}, send + i + 4 * g,
                            mainMix + 2 * (i + 4 * g), k, comb, lowCut, underflowed);
        }
        i += 4 * groups;
        for (int j = 0; j < 12; ++j) {
            at[j] += 4 * groups;
            room[j] -= 4 * groups;
            if (room[j] <= 0) {
                at[j] -= r.length[j];
                room[j] += r.length[j];
            }
        }
    }
    if (lowCut.mainMix) finishLowCut(lowCut, k.cut, k.bound, underflowed);

    for (int j = 0; j < 12; ++j) r.position[j] = r.length[j] - room[j];
    std::memcpy(r.combState, comb.state, sizeof r.combState);
    r.lowCutState[0] = lowCut.low[0];
    r.lowCutState[1] = lowCut.low[1];
    for (; i < n; ++i) {
        const float x = send[i] * r.inputGain + denormGuard;
        underflowed |= productUnderflows(r.inputGain, send[i]);
        for (int side = 0; side < 2; ++side) {
            float* frameAt[6];
            float d[6], w[6];
            for (int j = 0; j < 6; ++j) {
                frameAt[j] = r.line + r.start[6 * side + j] + r.position[6 * side + j];
                d[j] = *frameAt[j];
            }
            const float y = combsAndAllPasses(x, r.gain, r.damping, d, w, r.combState + 4 * side,
                                              underflowed);
            mainMix[2 * i + side] += lowCutFrame(y, r.lowCutState[side], r.lowCut, underflowed);
            for (int j = 0; j < 6; ++j) *frameAt[j] = w[j];
        }
        for (int j = 0; j < 12; ++j)
            if (++r.position[j] == r.length[j]) r.position[j] = 0;
    }
    if (underflowed) r.reset();
}

#if VESPERINE_AVX2_LANES
// The block with both sides in one register, compiled for AVX2 (FMA stays off, as everywhere);
// everything it calls but the exact tests is inlined into it. The same bytes.
[[gnu::target("avx2"), gnu::flatten]] void renderBlockAvx2(Reverb& r, const float* send,
                                                           float* mainMix, int n) {
    renderBlock<FloatX8>(r, send, mainMix, n);
}
#endif

}  // namespace

bool Reverb::avx2LanesAvailable() {
#if VESPERINE_AVX2_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void Reverb::init(const RateConstants& rate) {
    for (int j = 0, at = 0; j < 12; ++j) {
        length[j] = samplesAtRate(kReverbLineLength[j], rate.sampleRate);
        start[j] = at;
        at += length[j];
    }
    for (float& v : gain) v = 0.0f;
    inputGain = 0.0f;
    damping = 0.0f;
    lowCut = 0.0f;
    avx2Lanes = avx2LanesAvailable();
    reset();
}

void Reverb::setParams(ParamSpan<kReverbParamCount> p, const RateConstants& rate) {
    // The lines hold the same times at every rate, so a pass through a loop loses as much as at
    // 44100 Hz; the one-poles in the loops and the low cut keep their corners.
    const float scale = 64.0f / (p[kReverbDecay] + 1.0f);
    const float t = scale * scale;
    for (int i = 0; i < 6; ++i) gain[i] = powXY(kGainBase[i], t);
    damping = onePoleAtRate(p[kReverbDamping] * (1.0f / 128.0f), rate);
    const float cut = p[kReverbLowCut] * (1.0f / 128.0f);
    lowCut = onePoleAtRate(cut * cut * cut * cut, rate);
    inputGain = p[kReverbInput] * (1.0f / 128.0f);
}

void Reverb::render(const float* send, float* mainMix, int n) {
#if VESPERINE_AVX2_LANES
    if (avx2Lanes) return renderBlockAvx2(*this, send, mainMix, n);
#endif
    renderBlock<FloatX4>(*this, send, mainMix, n);
}

void Reverb::reset() {
    for (int32_t& p : position) p = 0;
    for (float& c : combState) c = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    std::memset(line, 0, sizeof(float) * static_cast<size_t>(start[11] + length[11]));  // the rate's
}

}  // namespace vesperine
