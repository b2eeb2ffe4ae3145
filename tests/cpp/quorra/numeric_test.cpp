// The approximate-zero test and the NaN-ignoring bounds over the bit patterns
// that decide them.
#include "quorra/algorithms/common/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using quorra::algorithms::common::is_approx_zero;
using quorra::algorithms::common::nan_max;
using quorra::algorithms::common::nan_min;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(ApproxZero, TableOfBitPatterns) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        bool expected;
    };
    const Case cases[] = {
        {0.0, true},       {-0.0, true},       {5e-324, true},  {-5e-324, true},
        // The fold puts -0.0 one step below +0.0, so only one negative
        // subnormal lies within two steps.
        {1e-323, true},    {-1e-323, false},   {1.5e-323, false}, {-1.5e-323, false},
        {1e-300, false},   {1.0, false},       {-1.0, false},   {inf, false},
        {-inf, false},     {nan, false},       {-nan, false},
        {from_bits(0xFFF0000000000001ULL), false},  // negative signalling NaN
        {from_bits(0xFFFFFFFFFFFFFFFFULL), false},  // all bits set
        {from_bits(0x7FFFFFFFFFFFFFFFULL), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_approx_zero(c.value), c.expected) << c.value;
    }
}

TEST(NanMinMax, NanOperandIsIgnored) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan_min(nan, 3.0), 3.0);
    EXPECT_EQ(nan_min(3.0, nan), 3.0);
    EXPECT_EQ(nan_max(nan, 3.0), 3.0);
    EXPECT_EQ(nan_max(3.0, nan), 3.0);
    EXPECT_EQ(nan_min(2.0, 3.0), 2.0);
    EXPECT_EQ(nan_max(2.0, 3.0), 3.0);
    EXPECT_TRUE(std::isnan(nan_min(nan, nan)));
}

}  // namespace
