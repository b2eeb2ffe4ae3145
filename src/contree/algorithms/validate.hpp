// The check of a search's parameters against its data, run before every
// search: a refusal here is the caller's error, never a failed search.
#pragma once

#include <expected>

#include "contree/algorithms/search_params.hpp"
#include "contree/common/outcome/search_error.hpp"
#include "contree/data/dataset/dataset.hpp"

namespace contree::algorithms {

// Checks, in order: rows, sorted and indexed data, min_sup at least 1,
// room for a split of min_sup rows per side, a positive max_time.
[[nodiscard]] std::expected<void, common::outcome::SearchError> validate(const SearchParams& params,
                                                                        const data::dataset::Dataset& dataset);

}  // namespace contree::algorithms
