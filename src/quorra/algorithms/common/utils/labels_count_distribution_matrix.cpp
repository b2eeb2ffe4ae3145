// Pairwise class counts by value-1 branches on the reversible cover.
#include "quorra/algorithms/common/utils/labels_count_distribution_matrix.hpp"

namespace quorra::algorithms::common::utils {

// Visits only pairs with j after i, so three attributes take 3 + 3 = 6 branches instead of 9.
CountMatrix build_labels_count_distribution_matrix(cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t n = attributes.size();
    CountMatrix matrix(n, std::vector<std::vector<std::uint64_t>>(n));
    for (std::size_t i = 0; i < n; ++i) {
        cover.branch_on(cover::make_item(attributes[i], true));
        cover.labels_count_with_buffer(matrix[i][i]);
        // Attribute i stays branched throughout this loop, so each inner count covers rows where
        // both are 1. Each branch needs its own backtrack.
        for (std::size_t j = i + 1; j < n; ++j) {
            cover.branch_on(cover::make_item(attributes[j], true));
            cover.labels_count_with_buffer(matrix[j][i]);
            matrix[i][j] = matrix[j][i];
            cover.backtrack();
        }
        cover.backtrack();
    }
    return matrix;
}

}  // namespace quorra::algorithms::common::utils
