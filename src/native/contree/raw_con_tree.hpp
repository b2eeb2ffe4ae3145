// `vellic._native.contree.RawConTree`: the continuous-feature searches from
// Python. The object keeps only its settings and the result of its last
// successful fit; every fit converts the arrays into a dataset with the
// interpreter lock held and builds a fresh search, which it drops when it
// returns. `fit` runs ConTree (or, with `use_lds`, ConTree-LDS passes) with
// the lock released until the result tree is checked; `fit_anytime` always
// runs ConTree-LDS and releases the lock around each pass only, so that its
// callback can run in between.
#pragma once

#include <optional>

#include "native/binding/args.hpp"
#include "native/binding/borrow.hpp"
#include "native/binding/ref.hpp"
#include "native/contree/search.hpp"
#include "native/contree/settings.hpp"

namespace native::contree {

class RawConTree {
public:
    // RawConTree(min_sup=1, max_depth=3, max_time=600.0, max_error=None,
    // max_gap=0, split_selection="mid", sort_by_heuristic=False,
    // fast_d2=True, use_lds=False, random_state=None,
    // budget_schedule="diagonal"): eleven parameters, converted in order
    // before either option string is matched.
    static RawConTree create(binding::RawArgs raw);

    // fit($self, x, y) -> None
    binding::Ref fit(binding::RawArgs raw);
    // fit_anytime($self, x, y, callback=None) -> None
    binding::Ref fit_anytime(binding::RawArgs raw);
    binding::Ref tree_arrays();
    binding::Ref statistics();
    binding::Ref status();
    binding::Ref error();

private:
    explicit RawConTree(const Settings& settings) noexcept : settings_(settings) {}

    // The stored result; RuntimeError before the first successful fit.
    const Result& fitted() const;

    Settings settings_;
    // Replaced whole, and only by a successful fit.
    std::optional<Result> result_;
    binding::BorrowFlag borrow_;
};

}  // namespace native::contree
