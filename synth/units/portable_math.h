// The synthesizer's own sine, cosine, exponentials, base-2 logarithm and arctangent in double
// precision, made of IEEE additions, multiplications, divisions and square roots only, so that
// they give the same bits with every compiler and C library.
#pragma once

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

// pi as 4 * arctan(1) in double precision.
inline constexpr double kPiDouble = 3.141592653589793;

}  // namespace vesperine
