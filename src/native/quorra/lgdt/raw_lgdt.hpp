// `vellic._native.quorra.RawLGDT`: the LGDT search from Python. The object
// keeps its three settings and the result of its last successful fit; every
// fit converts the arrays into a fresh cover, builds a fresh search and runs
// it once with the interpreter lock released. A failed fit leaves the
// previous result in place.
#pragma once

#include <cstdint>
#include <optional>

#include "native/binding/args.hpp"
#include "native/binding/borrow.hpp"
#include "native/binding/ref.hpp"
#include "native/quorra/lgdt/criterion.hpp"
#include "quorra/algorithms/optimal/dl85/search_statistics.hpp"
#include "quorra/tree/tree.hpp"

namespace native::quorra::lgdt {

class RawLGDT {
public:
    // RawLGDT(criterion="error", min_sup=1, max_depth=2)
    static RawLGDT create(binding::RawArgs raw);

    // fit($self, x, y) -> None
    binding::Ref fit(binding::RawArgs raw);
    binding::Ref tree_arrays();
    binding::Ref statistics();
    binding::Ref error();

private:
    RawLGDT(Criterion criterion, std::uint64_t min_sup, std::uint64_t max_depth) noexcept
        : min_sup_(min_sup), max_depth_(max_depth), criterion_(criterion) {}

    // The stored tree; RuntimeError before the first successful fit.
    const ::quorra::tree::Tree& fitted_tree() const;

    std::optional<::quorra::tree::Tree> tree_;  // absent: not fitted yet
    ::quorra::algorithms::optimal::dl85::SearchStatistics statistics_;
    std::uint64_t min_sup_;
    std::uint64_t max_depth_;
    Criterion criterion_;
    binding::BorrowFlag borrow_;
};

}  // namespace native::quorra::lgdt
