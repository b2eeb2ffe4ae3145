// Which features may split a node: both sides must keep min_support rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::common::utils {

// The candidates in their order (repeats kept), or every feature ascending
// without candidates; exclude is skipped. Both counts are taken on the
// cover as it is.
[[nodiscard]] std::vector<std::uint64_t> find_valid_split_attributes(const cover::Cover& cover, std::uint64_t min_support,
                                                                     std::optional<std::span<const std::uint64_t>> candidates,
                                                                     std::optional<std::uint64_t> exclude);

// As find_valid_split_attributes, into a caller's vector (cleared first), so
// that a search can keep one buffer per depth and allocate nothing per node.
void find_valid_split_attributes_into(const cover::Cover& cover, std::uint64_t min_support,
                                      std::optional<std::span<const std::uint64_t>> candidates,
                                      std::optional<std::uint64_t> exclude, std::vector<std::uint64_t>& out);

}  // namespace quorra::algorithms::common::utils
