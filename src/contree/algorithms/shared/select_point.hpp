// The candidate a search tries next within an inclusive range of candidate
// indices: the middle, the first, or one drawn uniformly from the search's
// generator. Only "random" draws, one or two generator outputs per call, so
// a seed fixes the whole sequence of thresholds tried.
#pragma once

#include <cstdint>

#include "contree/algorithms/search_params.hpp"
#include "platform/chacha12.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::shared {

// `Generator` gives next_u32 and next_u64 (the search's ChaCha12; a test's
// scripted words).
template <class Generator>
[[nodiscard]] std::uint64_t select_point(SplitSelection strategy, Generator& generator, std::uint64_t lo,
                                         std::uint64_t hi) {
    platform::require(lo <= hi, "cannot sample empty range");
    switch (strategy) {
        case SplitSelection::Mid:
            return lo + (hi - lo) / 2;
        case SplitSelection::First:
            return lo;
        case SplitSelection::Random:
            return platform::uniform_inclusive(generator, lo, hi);
    }
    platform::broken_invariant("unknown split selection");
}

}  // namespace contree::algorithms::shared
