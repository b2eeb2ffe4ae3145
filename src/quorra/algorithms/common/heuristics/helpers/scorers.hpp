// The three split scorers of the heuristics. Each takes the parent's class
// counts P, the value-0 child's L, the value-1 child's R and a parent score
// s. The children are weighted by the parent's total, not by |L| + |R|.
#pragma once

#include <cstdint>
#include <span>

namespace quorra::algorithms::common::heuristics::helpers {

// s - (|L|/|P| * H(L) + |R|/|P| * H(R)); 0.0 for a parent without rows.
[[nodiscard]] double information_gain(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                                      std::span<const std::uint64_t> right, double parent_score);

// w_L * H(L) + w_R * H(R); +infinity for a parent without rows or when a
// weight is below the double's machine epsilon (an empty or near-empty side).
[[nodiscard]] double weighted_entropy(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                                      std::span<const std::uint64_t> right, double parent_score);

// (G(L) + G(R)) / |P| with G(V) = |V| * (1 - sum (V_c/|V|)^2); 0.0 for a
// parent without rows.
[[nodiscard]] double gini_index(std::span<const std::uint64_t> parent, std::span<const std::uint64_t> left,
                                std::span<const std::uint64_t> right, double parent_score);

}  // namespace quorra::algorithms::common::heuristics::helpers
