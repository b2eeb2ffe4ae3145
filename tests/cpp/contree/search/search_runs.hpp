// The options and the two runs that the continuous search tests share: one
// ConTree fit, or ConTree-LDS pass after pass until it ends, each giving the
// error, the status and the tree read out of the search.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/algorithms/shared/solution_tree.hpp"
#include "contree/common/budget_schedule/budget_schedule.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/search/oracle.hpp"

namespace contree_test {

struct SearchSettings {
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 3;
    std::uint64_t max_error = contree::common::none;
    std::uint64_t max_gap = 0;
    contree::algorithms::SplitSelection selection = contree::algorithms::SplitSelection::Mid;
    bool heuristic = false;
    bool fast_d2 = true;
    contree::common::budget_schedule::BudgetScheduleKind schedule =
        contree::common::budget_schedule::BudgetScheduleKind::Diagonal;
    std::uint64_t seed = 0;

    [[nodiscard]] std::string describe() const {
        const char* names[] = {"mid", "first", "random"};
        return std::string(names[static_cast<int>(selection)]) + (heuristic ? "+gini" : "") +
               (fast_d2 ? " d2" : "") + " min_sup " + std::to_string(min_sup) + " depth " +
               std::to_string(max_depth) + " gap " + std::to_string(max_gap) +
               (max_error == contree::common::none ? std::string() : " max_error " + std::to_string(max_error)) +
               " seed " + std::to_string(seed);
    }
};

struct SearchOutcome {
    std::uint64_t error = 0;
    contree::algorithms::shared::ConTreeStatus status = contree::algorithms::shared::ConTreeStatus::Optimal;
    contree::tree::Tree tree;
};

inline SearchOutcome run_contree(const Case& c, const SearchSettings& s) {
    using contree::algorithms::continuous_tree::ConTree;
    const auto dataset = c.dataset();
    ConTree search = ConTree(s.min_sup, s.max_depth, 600.0, s.max_error, s.selection, s.max_gap, s.heuristic,
                             s.fast_d2)
                         .with_random_state(s.seed);
    search.fit(contree::data::view::DataView::root(dataset, s.heuristic));
    return {search.statistics.error, search.status, search.solution};
}

inline SearchOutcome run_lds(const Case& c, const SearchSettings& s) {
    using contree::algorithms::contree_lds::ConTreeLds;
    const auto dataset = c.dataset();
    ConTreeLds search(s.min_sup, s.max_depth, s.max_error, s.selection, s.max_gap, 600.0, s.heuristic, s.fast_d2);
    search.budget_schedule = s.schedule;
    search = std::move(search).with_random_state(s.seed);
    const auto root = contree::data::view::DataView::root(dataset, s.heuristic);
    while (!search.partial_fit(root)) {
    }
    return {search.statistics.error, search.status, contree::algorithms::shared::build_solution_tree(search.cache)};
}

}  // namespace contree_test
