// One LGDT search as a fit of RawLGDT builds it: the builder's default (the
// error minimiser over the misclassification count), with the
// information-gain maximiser in its place for that criterion.
#pragma once

#include <cstdint>

#include "native/quorra/lgdt/criterion.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"

namespace native::quorra::lgdt {

struct SearchSettings {
    Criterion criterion;
    std::uint64_t min_sup;
    std::uint64_t max_depth;
};

// Both criteria give the builder a solver, so the build cannot fail.
::quorra::algorithms::greedy::lgdt::LGDT build_search(const SearchSettings& settings);

}  // namespace native::quorra::lgdt
