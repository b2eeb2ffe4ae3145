// The statistics dict of a binary-feature search: nine keys in a fixed
// order ("error", "duration", "cache_size", "cache_hits", "restarts",
// "sibling_pruning", "search_space_size", "n_samples", "n_features"), floats
// for the first two and ints for the rest, a new dict on every call.
#pragma once

#include "native/binding/ref.hpp"
#include "quorra/algorithms/optimal/dl85/search_statistics.hpp"

namespace native::quorra::output {

binding::Ref statistics(const ::quorra::algorithms::optimal::dl85::SearchStatistics& record);

}  // namespace native::quorra::output
