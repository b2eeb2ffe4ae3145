// The split scorers, written in the order of operations the searches rely on
// (no contraction, no reassociation).
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"

#include <limits>

#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"

namespace quorra::algorithms::common::heuristics::helpers {

namespace {

// Each scorer turns three class-count lists into one double and tests the parent's total before
// dividing by it. A larger information_gain is better, while a smaller weighted_entropy or
// gini_index is, so the caller's sort direction must match the scorer.
constexpr double machine_epsilon = std::numeric_limits<double>::epsilon();  // 2^-52

// Impurity scaled by the row count, so two children can be added and divided once by the parent's
// total. For counts {3, 1} the squares sum to 0.625 and the result is 4 * 0.375 = 1.5.
double gini_impurity_mass(std::span<const std::uint64_t> counts) {
    const double total = total_of(counts);
    // An empty side adds nothing; dividing its zero counts by zero would give NaN.
    if (total == 0.0) {
        return 0.0;
    }
    double squares = 0.0;
    for (const std::uint64_t c : counts) {
        const double p = static_cast<double>(c) / total;
        squares = squares + p * p;
    }
    return total * (1.0 - squares);
}

}  // namespace

// The result is a gain only if parent_score is the entropy of the same parent counts.
double information_gain(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                        std::span<const std::uint64_t> right, double parent_score) {
    const double total = total_of(parent);
    if (total == 0.0) {
        return 0.0;
    }
    const double left_total = total_of(left);
    const double right_total = total_of(right);
    return parent_score -
           ((left_total / total) * entropy(left, left_total) + (right_total / total) * entropy(right, right_total));
}

double weighted_entropy(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                        std::span<const std::uint64_t> right, double /*parent_score*/) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const double total = total_of(parent);
    if (total == 0.0) {
        return infinity;
    }
    const double left_total = total_of(left);
    const double right_total = total_of(right);
    const double left_weight = left_total / total;
    const double right_weight = right_total / total;
    // With left counts {0, 0} the left weight is 0, so the split scores +infinity and sorts last
    // in ascending order.
    if (left_weight < machine_epsilon || right_weight < machine_epsilon) {
        return infinity;
    }
    return left_weight * entropy(left, left_total) + right_weight * entropy(right, right_total);
}

double gini_index(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                  std::span<const std::uint64_t> right, double /*parent_score*/) {
    const double total = total_of(parent);
    if (total == 0.0) {
        return 0.0;
    }
    // Parent {4, 4} split into {3, 1} and {1, 3} gives (1.5 + 1.5) / 8 = 0.375.
    return (gini_impurity_mass(left) + gini_impurity_mass(right)) / total;
}

}  // namespace quorra::algorithms::common::heuristics::helpers
