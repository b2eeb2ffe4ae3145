// The threshold of a cut: between the largest value going left and the
// smallest going right, finite for the largest magnitudes, and never on the
// wrong side of a near-equal run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "contree/algorithms/shared/threshold.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"

namespace {

using contree::algorithms::shared::cut_threshold;
using contree::algorithms::shared::midpoint;
using contree::algorithms::shared::split_threshold;

TEST(Threshold, TableOfPairs) {
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double below, above, threshold;
    };
    const std::vector<Case> cases = {
        {1.0, 2.0, 1.5},
        {-1.5e308, -1e308, -1.25e308},
        {1e308, 1.5e308, 1.25e308},
        {-max, max, 0.0},
        {max * 0.75, max, max * 0.875},
        {1.0, std::nextafter(1.0, 2.0), 1.0},  // adjacent doubles: the left value
        {-tiny, 0.0, -tiny},
        {0.0, tiny, 0.0},
        {-tiny, tiny, 0.0},
    };
    for (const auto& c : cases) {
        const double t = split_threshold(c.below, c.above);
        EXPECT_EQ(t, c.threshold) << c.below << " " << c.above;
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_LE(c.below, t);
        EXPECT_LT(t, c.above);
    }
    EXPECT_EQ(midpoint(-1.5e308, -1e308), -1.25e308);
}

TEST(Threshold, RandomPairsSeparate) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 100000; ++i) {
        double a = std::bit_cast<double>(random());
        double b = std::bit_cast<double>(random());
        if (!std::isfinite(a) || !std::isfinite(b) || a == b) {
            continue;
        }
        if (a > b) {
            std::swap(a, b);
        }
        const double t = split_threshold(a, b);
        ASSERT_TRUE(a <= t && t < b) << a << " " << b;
    }
}

TEST(Threshold, NearEqualRunGoesLeftWhole) {
    // The run 1.0, 1.0 + 1e-16 shares one rank; the cut after it must send
    // both values left, so the threshold is at least the larger one.
    const double a = 1.0 - 1e-16;
    const double b = 1.0;
    const std::vector<double> values{0.0, a, b, 2.0};
    const std::vector<std::uint64_t> labels{0, 0, 0, 1};
    const auto d = contree::data::dataset::Dataset::from_rows(values, 1, labels);
    ASSERT_TRUE(d.has_value());
    const auto view = contree::data::view::DataView::root(*d, false);
    ASSERT_EQ(view.split_indices[0].size(), 2U);  // 0 | run | 2.0
    const double t = cut_threshold(view, 0, view.split_indices[0][1]);
    EXPECT_GE(t, b);
    EXPECT_LT(t, 2.0);
    EXPECT_EQ(cut_threshold(view, 0, view.split_indices[0][0]), a * 0.5);
}

}  // namespace
