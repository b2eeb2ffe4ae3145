// Sibling counts by subtraction; a few classes stay on the stack.
#include "quorra/algorithms/common/utils/deduce_sibling_error.hpp"

#include <array>
#include <vector>

namespace quorra::algorithms::common::utils {

// Requires each sibling count to be at most the parent's count for that class, since the unsigned
// subtraction would otherwise wrap. Parent {5, 3} less sibling {2, 3} scores {3, 0}.
errors::ErrorResult deduce_sibling_error(std::span<const std::uint64_t> parent_counts,
                                         std::span<const std::uint64_t> sibling_counts,
                                         const errors::ErrorWrapper& error_function) {
    // Stopping at the shorter list keeps both reads in bounds.
    const std::size_t n = parent_counts.size() < sibling_counts.size() ? parent_counts.size() : sibling_counts.size();
    constexpr std::size_t on_stack = 16;
    if (n <= on_stack) {
        // Left uninitialised; only the first n entries are written and passed on.
        std::array<std::uint64_t, on_stack> counts;
        for (std::size_t c = 0; c < n; ++c) {
            counts[c] = parent_counts[c] - sibling_counts[c];
        }
        return error_function.compute(std::span<const std::uint64_t>(counts.data(), n));
    }
    // More than 16 classes need a heap buffer.
    std::vector<std::uint64_t> counts(n);
    for (std::size_t c = 0; c < n; ++c) {
        counts[c] = parent_counts[c] - sibling_counts[c];
    }
    return error_function.compute(counts);
}

}  // namespace quorra::algorithms::common::utils
