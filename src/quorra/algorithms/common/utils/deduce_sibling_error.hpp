// The second child of a split scored by subtraction instead of a second
// branch on the cover.
#pragma once

#include <cstdint>
#include <span>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"

namespace quorra::algorithms::common::utils {

// error_function on parent[c] - sibling[c] over the classes both have.
[[nodiscard]] errors::ErrorResult deduce_sibling_error(std::span<const std::uint64_t> parent_counts,
                                                       std::span<const std::uint64_t> sibling_counts,
                                                       const errors::ErrorWrapper& error_function);

}  // namespace quorra::algorithms::common::utils
