// One LGDT search as a fit of RawLGDT builds it: the builder's default (the
// error minimiser over the misclassification count), with the
// information-gain maximiser in its place for that criterion.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "native/quorra/lgdt/criterion.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"

namespace native::quorra::lgdt {

struct SearchSettings {
    Criterion criterion;
    std::uint64_t min_sup;
    std::uint64_t max_depth;
};

// The builder's message when it has no solver (both criteria give it one).
std::expected<::quorra::algorithms::greedy::lgdt::LGDT, std::string> build_search(const SearchSettings& settings);

}  // namespace native::quorra::lgdt
