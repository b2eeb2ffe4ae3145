// What a rule tells the node search: go on, or stop the node and record
// this. Every stopping result in the system has one of four shapes, built
// here so that no rule assembles the fields by hand.
#pragma once

#include <limits>
#include <optional>

#include "quorra/algorithms/optimal/rules/search_status.hpp"

namespace quorra::algorithms::optimal::rules {

struct RuleResult {
    // When present, the stopped node's new upper bound (+infinity: not final).
    std::optional<double> value;
    // True: the rule does not stop the node.
    bool proceed = true;
    // When true, the node is marked complete.
    std::optional<bool> complete;
    // When true, the node becomes a leaf with its leaf error.
    std::optional<bool> leaf;
    SearchStatus status = SearchStatus::Continue;

    // The node goes on.
    static constexpr RuleResult pass() { return {}; }

    // A finished cached node: reuse its result.
    static constexpr RuleResult reuse() {
        return {std::nullopt, false, std::nullopt, std::nullopt, SearchStatus::Optimal};
    }

    // The node's bounds leave nothing to gain.
    static constexpr RuleResult prune() {
        return {std::nullopt, false, std::nullopt, std::nullopt, SearchStatus::Bound};
    }

    // The node becomes a final leaf under the bound `ub`.
    static constexpr RuleResult leaf_node(double ub, SearchStatus status) {
        return {ub, false, true, true, status};
    }

    // A relaxable budget stops the node; its result is not final.
    static constexpr RuleResult cut(SearchStatus status) {
        return {std::numeric_limits<double>::infinity(), false, std::nullopt, std::nullopt, status};
    }

    friend constexpr bool operator==(const RuleResult&, const RuleResult&) = default;
};

}  // namespace quorra::algorithms::optimal::rules
