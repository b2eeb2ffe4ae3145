// The default error function: a majority leaf misclassifies every row not
// of its class. Among equal maxima the last class wins.
#pragma once

#include <cstdint>
#include <span>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"

namespace quorra::algorithms::common::errors {

[[nodiscard]] inline ErrorResult classification_error(std::span<const std::uint64_t> counts) {
    if (counts.empty()) {
        return {0.0, 0.0};
    }
    std::uint64_t total = 0;
    std::uint64_t best = 0;
    std::uint64_t best_index = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        total += counts[c];
        if (counts[c] >= best) {
            best = counts[c];
            best_index = c;
        }
    }
    return {static_cast<double>(total - best), static_cast<double>(best_index)};
}

}  // namespace quorra::algorithms::common::errors
