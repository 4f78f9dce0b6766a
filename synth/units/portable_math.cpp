// The synthesizer's own double-precision transcendental functions: range reduction and
// polynomials in plain IEEE arithmetic, identical on every platform.
#include "synth/units/portable_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vesperine {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTwoOverPi = 0.6366197723675814;
// ln 2 in two parts; the first has enough trailing zero bits that n * kLn2Hi is exact for
// |n| < 2^11.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
// pi/2 in three parts of 33 bits each; k * part is exact for |k| < 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624871116645580e-21;
// pi/2 as a double and the rest.
constexpr double kHalfPiHi = 1.57079632679489655800e+00;
constexpr double kHalfPiLo = 6.12323399573676603587e-17;

constexpr double inverseFactorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1.0 / f;
}

// x * 2^n, exact unless the result is subnormal or overflows.
double scaleByPowerOfTwo(double x, int64_t n) {
    auto power = [](int64_t e) {
        return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
    };
    while (n > 1023) {
        x *= power(1023);
        n -= 1023;
        if (x == kInfinity || x == -kInfinity) return x;
    }
    while (n < -1022) {
        // Two steps, so that a subnormal result is rounded only once at the end.
        x *= power(-1022 + 54);
        n += 1022 - 54;
        if (n >= -54) {
            return x * power(-54) * power(n + 54);
        }
    }
    return x * power(n);
}

// e^r for |r| <= 0.35: Taylor series to the 13th power (remainder below 4e-18).
double expKernel(double r) {
    double p = inverseFactorial(13);
    for (int k = 12; k >= 1; --k) p = p * r + inverseFactorial(k);
    return 1.0 + r * p;
}

// sin r and cos r for |r| <= pi/4; remainders below 1e-19.
double sinKernel(double r) {
    const double r2 = r * r;
    double p = inverseFactorial(17);
    for (int k = 15; k >= 3; k -= 2) p = p * r2 + ((k / 2) % 2 ? -inverseFactorial(k) : inverseFactorial(k));
    return r + r * r2 * p;
}

double cosKernel(double r) {
    const double r2 = r * r;
    double p = -inverseFactorial(18);
    for (int k = 16; k >= 4; k -= 2) p = p * r2 + ((k / 2) % 2 ? -inverseFactorial(k) : inverseFactorial(k));
    // 1 - r2/2 with its rounding error carried, as the term dominates.
    const double half = 0.5 * r2;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + r2 * r2 * p);
}

// x = k pi/2 + r with |r| <= pi/4 (slightly more when k is large); returns k.
int64_t reduceHalfPi(double x, double& r) {
    const double k = floorDouble(x * kTwoOverPi + 0.5);
    r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    return static_cast<int64_t>(k);
}

// atan a for 0 <= a <= tan(pi/16): odd series to the 25th power (remainder below 2e-17 a).
double atanKernel(double a) {
    const double a2 = a * a;
    double p = 1.0 / 25.0;
    for (int k = 23; k >= 3; k -= 2) p = p * a2 + ((k / 2) % 2 ? -1.0 / k : 1.0 / k);
    return a + a * a2 * p;
}

}  // namespace

double sinDouble(double x) {
    if (!(x - x == 0.0)) return kNaN;
    double r;
    switch (reduceHalfPi(x, r) & 3) {
        case 0: return sinKernel(r);
        case 1: return cosKernel(r);
        case 2: return -sinKernel(r);
        default: return -cosKernel(r);
    }
}

double cosDouble(double x) {
    if (!(x - x == 0.0)) return kNaN;
    double r;
    switch (reduceHalfPi(x, r) & 3) {
        case 0: return cosKernel(r);
        case 1: return -sinKernel(r);
        case 2: return -cosKernel(r);
        default: return sinKernel(r);
    }
}

double expDouble(double x) {
    if (x != x) return x;
    if (x > 710.0) return kInfinity;
    if (x < -746.0) return 0.0;
    const double n = floorDouble(x * kLog2E + 0.5);
    const double r = (x - n * kLn2Hi) - n * kLn2Lo;
    return scaleByPowerOfTwo(expKernel(r), static_cast<int64_t>(n));
}

double exp2Double(double x) {
    if (x != x) return x;
    if (x > 1025.0) return kInfinity;
    if (x < -1076.0) return 0.0;
    const double n = floorDouble(x + 0.5);
    const double r = x - n;  // exact
    return scaleByPowerOfTwo(expKernel(r * kLn2), static_cast<int64_t>(n));
}

double log2Double(double x) {
    if (x != x || x < 0.0) return kNaN;
    if (x == 0.0) return -kInfinity;
    if (x == kInfinity) return kInfinity;
    int64_t e = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal
        x *= 18014398509481984.0;                    // 2^54
        e = -54;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    e += static_cast<int64_t>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > kSqrt2) {
        m *= 0.5;
        ++e;
    }
    // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.1716: odd series to the 25th power.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 25.0;
    for (int k = 23; k >= 3; k -= 2) p = p * s2 + 1.0 / k;
    const double lnM = 2.0 * (s + s * s2 * p);
    return static_cast<double>(e) + lnM * kLog2E;
}

double atanDouble(double x) {
    if (x != x) return x;
    const bool negative = std::signbit(x);
    double a = std::fabs(x);
    const bool inverted = a > 1.0;
    if (inverted) a = 1.0 / a;  // 1/inf = 0 gives pi/2
    // Two halvings, atan a = 2 atan(a / (1 + sqrt(1 + a^2))), bring a below tan(pi/16).
    for (int i = 0; i < 2; ++i) a = a / (1.0 + std::sqrt(1.0 + a * a));
    double t = 4.0 * atanKernel(a);
    if (inverted) t = (kHalfPiHi - t) + kHalfPiLo;
    return negative ? -t : t;
}

}  // namespace vesperine
