// Checks the synthesizer's own transcendental functions against the C library and exact values.
#include "synth/units/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <bit>
#include <type_traits>
#include <vector>

using namespace vesperine;

namespace {

// Distance in units of the last place of `want`.
double ulpDistance(double got, double want) {
    // Equal values return early because two equal infinities would otherwise subtract to NaN.
    if (got == want) return 0.0;
    const double a = std::fabs(want);
    return std::fabs(got - want) / (std::nextafter(a, INFINITY) - a);
}

// For a logarithmic row, low and high bound the exponent: -1000 to 1000 draws x from 2^-1000 to
// 2^1000.
struct Function {
    const char* name;
    double (*ours)(double);
    double (*library)(double);
    double low, high;  // uniform sweep
    bool logarithmic;  // sweep the exponent instead
};

// The lambdas select the double overload of each library function. Narrow rows repeat a function
// where the wide sweep is sparse: only 1 in 700 of the exp samples, about 286 of 200000, falls in
// -1 to 1.
const Function kFunctions[] = {
    {"sin", sinDouble, [](double x) { return std::sin(x); }, -40.0, 40.0, false},
    {"cos", cosDouble, [](double x) { return std::cos(x); }, -40.0, 40.0, false},
    {"exp", expDouble, [](double x) { return std::exp(x); }, -700.0, 700.0, false},
    {"exp small", expDouble, [](double x) { return std::exp(x); }, -1.0, 1.0, false},
    {"exp2", exp2Double, [](double x) { return std::exp2(x); }, -1000.0, 1000.0, false},
    {"exp2 fraction", exp2Double, [](double x) { return std::exp2(x); }, -1.0, 1.0, false},
    {"log2", log2Double, [](double x) { return std::log2(x); }, -1000.0, 1000.0, true},
    {"log2 near 1", log2Double, [](double x) { return std::log2(x); }, 0.5, 2.0, false},
    {"atan", atanDouble, [](double x) { return std::atan(x); }, -100.0, 100.0, false},
    {"atan near 1", atanDouble, [](double x) { return std::atan(x); }, -3.0, 3.0, false},
};

}  // namespace

// Within 8 ulp of a correctly rounding library everywhere in the sweep, and therefore the same
// float once rounded: the property the synthesizer's set-up relies on.
TEST(PortableMath, MatchesTheLibraryToTheLastFloatBit) {
#ifndef __GLIBC__
    // mingw-w64's sin and cos, for one, are tens of ulp off: the very reason for these functions.
    GTEST_SKIP() << "compared with glibc's correctly rounding functions only";
#endif
    // The fixed seed makes a failure repeatable. All rows share this generator, so inserting or
    // reordering rows changes the points drawn for later ones.
    std::mt19937_64 random(7);
    for (const Function& f : kFunctions) {
        std::uniform_real_distribution<double> pick(f.low, f.high);
        double worst = 0.0;
        int floatDifferences = 0;
        for (int i = 0; i < 200000; ++i) {
            const double x = f.logarithmic ? std::exp2(pick(random)) : pick(random);
            const double got = f.ours(x), want = f.library(x);
            worst = std::max(worst, ulpDistance(got, want));
            // This count also catches a NaN result: std::max keeps the old worst when handed NaN,
            // but NaN compares unequal to the library's float.
            floatDifferences += static_cast<float>(got) != static_cast<float>(want);
        }
        EXPECT_LE(worst, 8.0) << f.name;
        EXPECT_EQ(floatDifferences, 0) << f.name;
    }
}

TEST(PortableMath, ExactValuesAndEdges) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Results are compared with ==, which handles infinities but treats 0.0 and -0.0 as equal and
    // never matches NaN; those cases have their own checks below the loop.
    struct Case { const char* what; double got, want; };
    // The exp2 rows bracket the double range: 2^-1074 is the smallest subnormal, 2^-1080 rounds to
    // zero and 2^1024 overflows.
    const Case cases[] = {
        {"sin 0", sinDouble(0.0), 0.0},
        {"cos 0", cosDouble(0.0), 1.0},
        {"exp 0", expDouble(0.0), 1.0},
        {"exp2 0", exp2Double(0.0), 1.0},
        {"exp2 10", exp2Double(10.0), 1024.0},
        {"exp2 -1074", exp2Double(-1074.0), std::ldexp(1.0, -1074)},
        {"exp2 -1080", exp2Double(-1080.0), 0.0},
        {"exp2 1024", exp2Double(1024.0), inf},
        {"exp -800", expDouble(-800.0), 0.0},
        {"exp 800", expDouble(800.0), inf},
        {"log2 1", log2Double(1.0), 0.0},
        {"log2 1024", log2Double(1024.0), 10.0},
        {"log2 smallest subnormal", log2Double(std::ldexp(1.0, -1074)), -1074.0},
        {"log2 0", log2Double(0.0), -inf},
        {"log2 inf", log2Double(inf), inf},
        {"atan 0", atanDouble(0.0), 0.0},
        {"atan inf", atanDouble(inf), std::atan(inf)},
        {"atan -inf", atanDouble(-inf), -std::atan(inf)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(std::isnan(log2Double(-1.0)));
    EXPECT_TRUE(std::isnan(sinDouble(inf)));
    EXPECT_TRUE(std::isnan(cosDouble(std::nan(""))));
    EXPECT_TRUE(std::signbit(atanDouble(-0.0)));
    // Multiplying by 4 changes only the exponent, so the distance from pi is the error of atan(1)
    // itself.
    EXPECT_LE(ulpDistance(4.0 * atanDouble(1.0), kPiDouble), 8.0);
}

// The whole-number parts are the library's, bit for bit (the sign of zero included), around
// every power of two where a float or a double stops having a fraction, and at the edges.
TEST(PortableMath, WholePartsAreTheLibrarys) {
    // Plus and minus 2^31 sit at the edge of int32_t: the negative one fits, the positive one does
    // not.
    std::vector<float> floats = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 2.5f, -2.5f,
                                 std::numeric_limits<float>::denorm_min(), -1e-30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::max(), -2147483648.0f, 2147483648.0f};
    // Exponents 0 to 40 cover 2^23, where floats lose their fraction, and 2^31. Each power is
    // tried with both signs and three neighbouring floats on either side.
    for (int e = 0; e <= 40; ++e)
        for (float base : {std::ldexp(1.0f, e), -std::ldexp(1.0f, e)})
            for (int step = -3; step <= 3; ++step) {
                float x = base;
                for (int i = 0; i < std::abs(step); ++i) x = std::nextafter(x, step < 0 ? -INFINITY : INFINITY);
                floats.push_back(x);
                // Adding a half gives small values a fraction; from 2^24 up it rounds away and
                // merely repeats x.
                floats.push_back(x + 0.5f);
            }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-1e7f, 1e7f);
    for (int i = 0; i < 10000; ++i) floats.push_back(wide(random));
    // Comparing bit patterns separates -0.0 from 0.0, which == would not: trunc(-0.5f) must give
    // -0.0. The integer type follows the argument's size, so both sides must have the same
    // floating type.
    const auto bits = [](auto x) { return std::bit_cast<std::conditional_t<sizeof x == 4, uint32_t, uint64_t>>(x); };
    for (float x : floats) {
        EXPECT_EQ(bits(truncFloat(x)), bits(std::trunc(x))) << x;
        EXPECT_EQ(bits(floorFloat(x)), bits(std::floor(x))) << x;
        // The factor gives the double digits that a float cannot hold: -3 becomes -3.0000003,
        // whose floor is -4 rather than -3.
        const double d = static_cast<double>(x) * 1.0000001;
        EXPECT_EQ(bits(floorDouble(d)), bits(std::floor(d))) << d;
    }
    // Doubles have halves only below 2^52, so 2^52 - 0.5 is the largest one with a fraction. For
    // higher exponents the half rounds away before the call.
    for (int e = 50; e <= 54; ++e)
        for (double x : {std::ldexp(1.0, e) - 0.5, -std::ldexp(1.0, e) + 0.5, std::ldexp(1.0, e) + 1.0})
            EXPECT_EQ(bits(floorDouble(x)), bits(std::floor(x))) << x;
    EXPECT_TRUE(std::isnan(floorFloat(std::nanf(""))));
    EXPECT_TRUE(std::isnan(floorDouble(std::nan(""))));
}
