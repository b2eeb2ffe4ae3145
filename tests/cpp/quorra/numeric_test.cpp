// The approximate-zero test and the NaN-ignoring bounds over the bit patterns
// that decide them.
#include "quorra/algorithms/common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorra/approx_zero_cases.hpp"

namespace {

using quorra::algorithms::common::is_approx_zero;
using quorra::algorithms::common::nan_max;
using quorra::algorithms::common::nan_min;

// All entries run inside one test, so the value is printed to tell which one failed.
TEST(ApproxZero, TableOfBitPatterns) {
    for (const quorra_test::ZeroCase& c : quorra_test::zero_cases()) {
        EXPECT_EQ(is_approx_zero(c.value), c.zero) << c.value;
    }
}

// NaN is tried on either side because std::min and std::max return their first argument when the
// comparison is false, which makes their result depend on the order.
TEST(NanMinMax, NanOperandIsIgnored) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan_min(nan, 3.0), 3.0);
    EXPECT_EQ(nan_min(3.0, nan), 3.0);
    EXPECT_EQ(nan_max(nan, 3.0), 3.0);
    EXPECT_EQ(nan_max(3.0, nan), 3.0);
    EXPECT_EQ(nan_min(2.0, 3.0), 2.0);
    EXPECT_EQ(nan_max(2.0, 3.0), 3.0);
    // With no number to fall back on, the result stays NaN.
    EXPECT_TRUE(std::isnan(nan_min(nan, nan)));
}

}  // namespace
