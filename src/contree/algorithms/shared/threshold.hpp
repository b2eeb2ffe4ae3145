// Where a cut between two neighbouring runs of values puts its threshold.
// Every search and the depth-2 solver use this one rule, so that a row goes
// to the same side at `apply` as the search counted it: the threshold lies
// between the largest value going left and the smallest going right, and
// rows with a value at most the threshold go left.
#pragma once

#include <cmath>
#include <cstdint>

#include "contree/data/view/data_view.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::shared {

// (a + b) / 2 without overflow: halving first when the sum is not finite
// (-1.5e308 and -1e308 would otherwise give -inf).
[[nodiscard]] inline double midpoint(double a, double b) {
    const double sum = a + b;
    if (std::isfinite(sum)) {
        return sum * 0.5;
    }
    return a * 0.5 + b * 0.5;
}

// The threshold between `below` (largest value going left) and `above`
// (smallest going right, above it): their midpoint, or `below` itself when
// the midpoint is not below `above` (adjacent doubles).
[[nodiscard]] inline double split_threshold(double below, double above) {
    const double mid = midpoint(below, above);
    return above > mid ? mid : below;
}

// The threshold of cutting feature f of `view` after its first k points
// (1 <= k < size): between the values at entries k - 1 and k.
[[nodiscard]] inline double cut_threshold(const data::view::DataView& view, std::uint64_t f, std::uint64_t k) {
    platform::require(k >= 1 && k < view.size(), "cut outside the view's rows");
    return split_threshold(view.point(f, k - 1).value, view.point(f, k).value);
}

}  // namespace contree::algorithms::shared
