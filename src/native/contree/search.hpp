// The continuous core's searches as RawConTree runs them, built fresh from
// the object's settings for every fit. Nothing here touches Python, so all
// of it may run with the interpreter lock released; the fit methods decide
// where the lock is held.
#pragma once

#include <expected>
#include <optional>

#include "native/contree/core.hpp"
#include "native/contree/settings.hpp"
#include "platform/stop.hpp"

namespace native::contree {

// What a successful fit keeps: the validated tree, never empty, with the
// statistics and status of the search that found it.
struct Result {
    core::Tree tree;
    core::Statistics statistics;
    core::Status status = core::Status::Optimal;
};

// The whole of `fit`: ConTree, or ConTree-LDS passes until one ends the
// search when `use_lds` is set; then the result tree, checked. A parameter
// the data refuses, and an empty or invalid tree, are the error. `stop`
// (borrowed, may be null) is polled with the search's clock tests; a search
// it stopped ends as at the time limit.
std::expected<Result, core::SearchError> fit(const Settings& settings, const core::Dataset& data,
                                             platform::StopCheck* stop);

// ConTree-LDS one pass at a time, for `fit_anytime` (whatever `use_lds`
// says) and for `fit` with `use_lds`. The dataset must outlive it.
class LdsPasses {
public:
    LdsPasses(const Settings& settings, const core::Dataset& data);
    LdsPasses(const LdsPasses&) = delete;
    LdsPasses& operator=(const LdsPasses&) = delete;

    // Checks the parameters against the data and builds the root view; the
    // passes need both.
    std::expected<void, core::SearchError> prepare();
    // Runs the next pass; true once the search is finished.
    bool pass();
    // Polled with the passes' clock tests; borrowed, may be null.
    void set_stop_check(platform::StopCheck* stop) { search_.set_stop_check(stop); }

    const core::Statistics& statistics() const;
    core::Status status() const;
    // The tree the passes found, or why it cannot be kept.
    std::expected<core::Tree, core::TreeError> tree() const;

private:
    const core::Dataset& data_;
    bool sort_by_heuristic_;
    core::ConTreeLds search_;
    std::optional<core::DataView> root_;
};

// The tree found, or TreeError::Empty when there is none, or the first
// invalid node.
std::expected<core::Tree, core::TreeError> checked(core::Tree tree);

}  // namespace native::contree
