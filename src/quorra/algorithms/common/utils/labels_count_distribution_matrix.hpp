// Class counts of every value-1 branch and of every pair of them, taken once
// per depth-2 solve; the value-0 cells follow from them by subtraction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::common::utils {

// matrix[i][j]: class counts of the covered rows with a_i and a_j both 1
// (matrix[i][i]: a_i at 1). Symmetric; empty entries without labels.
using CountMatrix = std::vector<std::vector<std::vector<std::uint64_t>>>;

// Branches the cover and leaves it as it was found.
[[nodiscard]] CountMatrix build_labels_count_distribution_matrix(cover::Cover& cover, std::span<const std::uint64_t> attributes);

}  // namespace quorra::algorithms::common::utils
