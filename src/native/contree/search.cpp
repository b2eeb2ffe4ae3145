// The order of every fit: the search object (with its seed), the parameter
// check, the root view, the search, then the result tree and its check. A
// failure at any step ends the fit with nothing kept.
#include "native/contree/search.hpp"

#include <utility>

#include "contree/algorithms/shared/solution_tree.hpp"
#include "platform/invariant.hpp"

namespace native::contree {

namespace {

core::ConTree make_con_tree(const Settings& s) {
    core::ConTree search(s.min_sup, s.max_depth, s.max_time, s.max_error, s.split_selection, s.max_gap,
                         s.sort_by_heuristic, s.fast_d2);
    if (s.random_state) {
        return std::move(search).with_random_state(*s.random_state);
    }
    return search;
}

// The budget schedule exists only on this search; a ConTree built from the same settings ignores
// it.
core::ConTreeLds make_lds(const Settings& s) {
    // `max_time` is the sixth argument here but the third in ConTree's constructor. Numbers
    // convert to one another implicitly, so a swapped order could compile unnoticed.
    core::ConTreeLds search(s.min_sup, s.max_depth, s.max_error, s.split_selection, s.max_gap, s.max_time,
                            s.sort_by_heuristic, s.fast_d2);
    search.budget_schedule = s.budget_schedule;
    if (s.random_state) {
        return std::move(search).with_random_state(*s.random_state);
    }
    return search;
}

// Wraps a tree failure as an InvalidTree SearchError, the one kind that RawConTree raises as
// RuntimeError instead of ValueError.
std::expected<Result, core::SearchError> kept(std::expected<core::Tree, core::TreeError> tree,
                                              const core::Statistics& statistics, core::Status status) {
    if (!tree) {
        return std::unexpected(core::SearchError::invalid_tree(tree.error()));
    }
    return Result{std::move(*tree), statistics, status};
}

}  // namespace

std::expected<core::Tree, core::TreeError> checked(core::Tree tree) {
    // Validation starts at node 0, so a tree without nodes has to be turned away first.
    if (tree.empty()) {
        return std::unexpected(core::TreeError::empty());
    }
    if (auto valid = tree.validate_from(0, 0); !valid) {
        return std::unexpected(valid.error());
    }
    return tree;
}

// A search ended through `stop` is not reported as an error here: it may still yield a Result. The
// caller has to ask its own stop check before keeping one, as RawConTree::fit does with
// `raise_if_stopped`.
std::expected<Result, core::SearchError> fit(const Settings& settings, const core::Dataset& data,
                                             platform::StopCheck* stop) {
    if (settings.use_lds) {
        LdsPasses passes(settings, data);
        passes.set_stop_check(stop);
        if (auto ready = passes.prepare(); !ready) {
            return std::unexpected(ready.error());
        }
        // Each pass ends the search itself once `max_time` is reached.
        while (!passes.pass()) {
        }
        return kept(passes.tree(), passes.statistics(), passes.status());
    }
    core::ConTree search = make_con_tree(settings);
    search.set_stop_check(stop);
    if (auto valid = ::contree::algorithms::validate(search.params, data); !valid) {
        return std::unexpected(valid.error());
    }
    const core::DataView root = core::DataView::root(data, settings.sort_by_heuristic);
    search.fit(root);
    // The solution is moved out because the search is dropped on return; its statistics and status
    // are separate members and stay readable.
    return kept(checked(std::move(search.solution)), search.statistics, search.status);
}

LdsPasses::LdsPasses(const Settings& settings, const core::Dataset& data)
    : data_(data), sort_by_heuristic_(settings.sort_by_heuristic), search_(make_lds(settings)) {}

std::expected<void, core::SearchError> LdsPasses::prepare() {
    if (auto valid = ::contree::algorithms::validate(search_.params, data_); !valid) {
        return valid;
    }
    // The view is kept across passes, so each `pass` call continues on the same root.
    root_.emplace(core::DataView::root(data_, sort_by_heuristic_));
    return {};
}

bool LdsPasses::pass() {
    platform::require(root_.has_value(), "ConTree-LDS passes run after prepare()");
    return search_.partial_fit(*root_);
}

// Refers into the live search, so the values read after one pass can change with the next; copy
// them to keep them.
const core::Statistics& LdsPasses::statistics() const { return search_.statistics; }

core::Status LdsPasses::status() const { return search_.status; }

std::expected<core::Tree, core::TreeError> LdsPasses::tree() const {
    // Built anew from the search's cache on each call, unlike ConTree's ready `solution`, so
    // nothing is moved out of the search.
    return checked(::contree::algorithms::shared::build_solution_tree(search_.cache));
}

}  // namespace native::contree
