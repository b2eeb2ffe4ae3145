// ConTree-LDS: the limited-discrepancy variant of ConTree, an anytime
// search. Each pass is a ConTree-like depth-first search restricted by two
// budgets: the feature discrepancy (the sum, along a path, of the positions
// the chosen features hold in their nodes' heuristic orders) and the number
// of thresholds per feature. The first pass is greedy; a budget schedule
// widens the budgets pass by pass; the cache and every node's record of the
// budgets it was searched under persist, so a later pass re-searches only
// what the wider budgets can change. A pass that nothing cut proves the tree
// optimal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/child_entry.hpp"
#include "contree/algorithms/shared/folding_path.hpp"
#include "contree/algorithms/shared/interval_search.hpp"
#include "contree/algorithms/shared/recursion_stack.hpp"
#include "contree/algorithms/shared/statistics.hpp"
#include "contree/algorithms/shared/visited_candidates.hpp"
#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"
#include "contree/common/budget_schedule/budget_schedule.hpp"
#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/data/view/row_positions.hpp"
#include "platform/chacha12.hpp"
#include "platform/clock.hpp"
#include "platform/deep_call.hpp"
#include "platform/stop.hpp"

namespace contree::algorithms::contree_lds {

using shared::ConTreeStatistics;
using shared::ConTreeStatus;

class ConTreeLds {
public:
    // max_error: common::none for no bound. Checks nothing: the caller runs
    // algorithms::validate first. The generator is keyed from entropy.
    ConTreeLds(std::uint64_t min_sup, std::uint64_t max_depth, std::uint64_t max_error,
               SplitSelection split_selection, std::uint64_t max_gap, double max_time, bool sort_by_heuristic,
               bool fast_d2);

    // The same search with its generator keyed from `seed`.
    [[nodiscard]] ConTreeLds with_random_state(std::uint64_t seed) &&;

    // Runs one pass over `root` (the same view every pass); true once the
    // search has finished. Afterwards the statistics, the status and the
    // cache (read with shared::build_solution_tree) hold the best tree so far.
    bool partial_fit(const data::view::DataView& root);

    // Solves one node within the pass's budgets; true when a budget or the
    // clock cut its search.
    bool expand_node_with_view(const data::view::DataView& view, const SearchParams& params, caching::Entry& node,
                               std::uint64_t index, bool is_new, std::uint64_t ub);

    // Evaluates candidate t of `feature` in the threshold-limited loop; true
    // when a child's search was cut.
    bool evaluate_split_gini_priority(const data::view::DataView& view, std::uint64_t feature, std::uint64_t t,
                                      const SearchParams& params, caching::Entry& node, std::uint64_t index,
                                      std::uint64_t bound, interval_pruner::IntervalsPruner& pruner,
                                      shared::VisitedCandidates& visited);

    // What the shared pair evaluation and interval search call. A child is
    // looked up by its box before it is made, and made only when its record
    // does not answer: later passes revisit the same candidates, whose
    // children earlier passes mostly completed. A dive past the stack
    // segment in use goes on on a further one.
    std::tuple<std::uint64_t, bool, caching::Entry> cache_child(data::view::ChildViews& children, int side,
                                                                std::uint64_t parent, std::uint64_t depth) {
        return shared::cache_child_entry(cache, children, side, parent, depth, root_depth_);
    }
    bool expand_child(data::view::ChildViews& children, int side, const SearchParams& params, caching::Entry& node,
                      std::uint64_t index, bool is_new, std::uint64_t ub);
    [[nodiscard]] const data::view::RowPositions* row_positions() const {
        return row_positions_.empty() ? nullptr : &row_positions_;
    }
    // A clock test, which also asks the stop check.
    bool time_is_up() const;

    // Polled with every clock test until set back to nullptr; borrowed.
    void set_stop_check(platform::StopCheck* stop) { stop_ = stop; }

    caching::Cache cache;
    platform::Instant start;
    ConTreeStatistics statistics{};
    platform::ChaCha12 generator;
    std::unique_ptr<common::budget_schedule::BudgetSchedule> schedule;
    SearchParams params;
    std::uint64_t discrepancy_cap = common::none;
    std::uint64_t threshold_budget = 1;
    common::budget_schedule::BudgetScheduleKind budget_schedule = common::budget_schedule::BudgetScheduleKind::Diagonal;
    common::budget_schedule::PassFlags flags;
    ConTreeStatus status = ConTreeStatus::Optimal;

private:
    void start_search(const data::view::DataView& root);
    // The node's outcome when its record, its size or its depth decide it;
    // nothing when it must be searched on its rows.
    std::optional<bool> answer_without_view(std::uint64_t n, const SearchParams& params, caching::Entry& node,
                                            std::uint64_t index, bool is_new, std::uint64_t ub);
    bool expand_with_view(const data::view::DataView& view, const SearchParams& params, caching::Entry& node,
                          std::uint64_t index, std::uint64_t ub);
    bool expand_features(const data::view::DataView& view, const SearchParams& params, caching::Entry& node,
                         std::uint64_t index, std::uint64_t ub, std::uint64_t remaining, std::uint64_t limit);
    bool threshold_limited_evaluation(const data::view::DataView& view, std::uint64_t feature,
                                      const SearchParams& params, caching::Entry& node, std::uint64_t index,
                                      std::uint64_t bound);
    [[nodiscard]] bool threshold_limited() const {
        return params.pass == 1 || params.split_selection == SplitSelection::First;
    }
    void refresh_solution_errors();
    [[nodiscard]] bool feature_settled(std::uint64_t index, std::uint64_t feature, std::uint64_t error,
                                       std::uint64_t ub) const;
    void settle_feature(std::uint64_t index, std::uint64_t feature, std::uint64_t floor);

    // A node's entry and one of its features.
    struct FeatureKey {
        std::uint64_t index;
        std::uint64_t feature;
        bool operator==(const FeatureKey&) const = default;
    };
    struct FeatureKeyHash {
        std::size_t operator()(const FeatureKey& key) const {
            return std::hash<std::uint64_t>{}(key.index * 0x9E3779B97F4A7C15ULL ^ key.feature);
        }
    };

    std::uint64_t root_depth_ = 0;
    data::view::RowPositions row_positions_;
    platform::StopCheck* stop_ = nullptr;
    std::uint64_t root_leaf_error_ = 0;
    std::uint64_t root_leaf_label_ = 0;
    // Per node and feature, the floor below which a finished, uncut interval
    // search found no split (feature_settled).
    std::unordered_map<FeatureKey, std::uint64_t, FeatureKeyHash> settled_features_;
    shared::FoldingPath folding_;
};

}  // namespace contree::algorithms::contree_lds
