// The remainder of floats where the divisor or the dividend is not a finite number.
#include "operators/element/ElementFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kel;

namespace {

constexpr Float64 inf = std::numeric_limits<Float64>::infinity();

template <typename T>
bool SameValue(T a, T b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

} // namespace

TEST(FloatRemainder, AnInfiniteDivisorLeavesAFiniteDividendAsItIs) {
    struct Case {
        Float64 a;
        Float64 b;
        Float64 expected;
    };
    // The truncated quotient of a finite dividend by an infinite divisor is 0, but a - b * 0 would be NaN.
    for (const Case& c : {Case{1.0, inf, 1.0},
                          {-2.5, inf, -2.5},
                          {1.0, -inf, 1.0},
                          {-0.0, inf, -0.0},
                          {inf, 2.0, std::nan("")},
                          {inf, inf, std::nan("")},
                          {std::nan(""), inf, std::nan("")},
                          {7.5, 2.0, 1.5}}) {
        EXPECT_TRUE(SameValue(mod_func<Float64>()(c.a, c.b), c.expected)) << c.a << " % " << c.b;
        EXPECT_TRUE(SameValue(mod_func<Float32>()(Float32(c.a), Float32(c.b)), Float32(c.expected)))
            << c.a << " % " << c.b;
    }
    const DPoint point = mod_func<DPoint>()(DPoint(3, -4), DPoint(inf, 2));
    EXPECT_EQ(point, DPoint(3, 0));
}
