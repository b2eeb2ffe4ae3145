// The entropy in bits of a vector of class counts, shared by the
// information-gain heuristic and the information-gain depth-2 solver so that
// both rank splits with bit-identical numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

namespace quorra::algorithms::common::heuristics::helpers {

// The counts' sum as a double; exact below 2^53.
[[nodiscard]] inline double total_of(std::span<const std::uint64_t> counts) {
    std::uint64_t total = 0;
    for (const std::uint64_t c : counts) {
        total += c;
    }
    return static_cast<double>(total);
}

// 0.0 without rows; otherwise h = h - log2(p) * p over the non-empty classes
// in class order, starting from 0.0. The order of operations is part of the
// result: the solvers compare these numbers exactly.
//
// `total` must be total_of(counts); callers that already hold it pass it.
[[nodiscard]] inline double entropy(std::span<const std::uint64_t> counts, double total) {
    if (total == 0.0) {
        return 0.0;
    }
    double h = 0.0;
    for (const std::uint64_t c : counts) {
        if (c > 0) {
            const double p = static_cast<double>(c) / total;
            h = h - std::log2(p) * p;
        }
    }
    return h;
}

[[nodiscard]] inline double entropy(std::span<const std::uint64_t> counts) { return entropy(counts, total_of(counts)); }

}  // namespace quorra::algorithms::common::heuristics::helpers
