// The weighted Gini impurity of a cut, the one formula behind every Gini
// order of the views. The terms are summed in class order, one subtraction
// at a time, so that every caller gets the same last bits.
#pragma once

#include <cstdint>
#include <span>

namespace contree::data::view {

// Gini impurity of a side of `size` rows with these class counts; 1.0 for
// an empty side or no class.
[[nodiscard]] inline double gini_impurity(std::span<const std::uint64_t> counts, std::uint64_t size) {
    if (size == 0 || counts.empty()) {
        return 1.0;
    }
    const double total = static_cast<double>(size);
    double g = 1.0;
    for (const std::uint64_t c : counts) {
        const double p = static_cast<double>(c) / total;
        g -= p * p;
    }
    return g;
}

// Weighted Gini of cutting n rows after the first s (left counts, right
// counts); 1.0 when n is 0.
[[nodiscard]] inline double weighted_gini(std::span<const std::uint64_t> left, std::span<const std::uint64_t> right,
                                          std::uint64_t s, std::uint64_t n) {
    if (n == 0) {
        return 1.0;
    }
    const double g_left = gini_impurity(left, s);
    const double g_right = gini_impurity(right, n - s);
    return (g_left * static_cast<double>(s) + g_right * static_cast<double>(n - s)) / static_cast<double>(n);
}

}  // namespace contree::data::view
