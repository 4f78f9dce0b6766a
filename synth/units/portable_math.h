// The synthesizer's own sine, cosine, exponentials, base-2 logarithm and arctangent in double
// precision, made of IEEE additions, multiplications, divisions and square roots only, so that
// they give the same bits with every compiler and C library.
#pragma once

#include <bit>
#include <cstdint>

namespace vesperine {

// Each result lies within 8 ulp (double) of the true value, about 2e-15 relative; rounded once
// to float it is the float nearest the true value unless that value lies within 2e-15 of the
// midpoint between two floats. Set-up code takes its transcendental values from here, never
// from <cmath>, whose float functions are not always correctly rounded and whose double
// functions differ between C libraries in the last bit.

// |x| up to about 1e9 (reduced by a three-part pi/2).
double sinDouble(double x);
double cosDouble(double x);
// e^x; overflows to infinity above about 709.78 and underflows to 0 below about -745.
double expDouble(double x);
// 2^x; same range as expDouble in base 2.
double exp2Double(double x);
// log2 x for x > 0 and finite; NaN for x < 0, -infinity for 0.
double log2Double(double x);
// Arctangent in (-pi/2, pi/2); odd, keeps the sign of zero.
double atanDouble(double x);

// std::trunc and std::floor, exact, from a truncating conversion: compilers optimising for size
// call the C library for those, and mingw-w64's rounds in the x87 unit under its control word,
// which the synthesizer's floating-point mode leaves to the caller. Values of magnitude 2^23
// (2^52) or more are whole already and come back as they are, infinities and NaNs too; zeros
// keep their sign.
inline float truncFloat(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if ((bits & 0x7FFFFFFFu) >= 0x4B000000u) return x;
    const float whole = static_cast<float>(static_cast<int32_t>(x));
    return std::bit_cast<float>(std::bit_cast<uint32_t>(whole) | (bits & 0x80000000u));
}
inline float floorFloat(float x) {
    const float whole = truncFloat(x);
    return whole > x ? whole - 1.0f : whole;
}
inline double floorDouble(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    if ((bits & 0x7FFFFFFFFFFFFFFFu) >= 0x4330000000000000u) return x;
    const double t = static_cast<double>(static_cast<int64_t>(x));
    const double whole = std::bit_cast<double>(std::bit_cast<uint64_t>(t) | (bits & 0x8000000000000000u));
    return whole > x ? whole - 1.0 : whole;
}

// pi as 4 * arctan(1) in double precision.
inline constexpr double kPiDouble = 3.141592653589793;

}  // namespace vesperine
