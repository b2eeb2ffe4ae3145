// Assembles a DL8.5 search: its configuration values, its two rule managers
// with the rules every search needs, its hard time limit, and its four parts
// (cache, depth-2 solver, error function, heuristic). `build` checks that the
// four parts are present and moves everything into a new DL85.
//
// A builder left at its defaults describes a search without the depth-2
// shortcut, the similarity bound or dynamic branching, fed class counts, with
// max_depth 1 and no MaxDepthRule or MinSupportRule: only with_max_depth and
// with_min_sup add those.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/heuristics/heuristic.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/algorithms/optimal/rules/rule.hpp"
#include "quorra/algorithms/optimal/rules/rule_manager.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace quorra::algorithms::optimal::dl85 {

// Why `build` refused; `message()` gives the fixed text.
enum class BuildError : std::uint8_t {
    MissingCache,
    MissingDepth2Search,
    MissingErrorFunction,
    MissingHeuristic,
};

[[nodiscard]] std::string message(BuildError error);

class DL85Builder {
public:
    // The defaults: UsableNodeRule (101), PureNodeRule (99) and LowerBoundRule
    // (100, inactive) in node_rules; no branch rule; a hard time limit of
    // +infinity starting now; min_sup 1, max_depth 1, max_error +infinity;
    // every flag false; no part.
    DL85Builder();

    DL85Builder with_min_sup(std::uint64_t min_sup) &&;
    DL85Builder with_max_depth(std::uint64_t max_depth) &&;
    DL85Builder with_max_error(double max_error) &&;
    DL85Builder with_time_limit(double seconds) &&;
    DL85Builder with_always_sort(bool value) &&;
    DL85Builder with_fast_d2(bool value) &&;
    DL85Builder with_similarity_lb(bool value) &&;
    DL85Builder with_dynamic_branching(bool value) &&;
    DL85Builder with_row_indices_input(bool value) &&;
    DL85Builder with_cache(std::unique_ptr<caching::trie::Trie> cache) &&;
    DL85Builder with_heuristic(std::unique_ptr<common::heuristics::Heuristic> heuristic) &&;
    DL85Builder with_depth2_search(std::unique_ptr<DL85::ErrorMinimizer> depth2_search) &&;
    DL85Builder with_error_function(std::unique_ptr<common::errors::ErrorWrapper> error_function) &&;
    DL85Builder add_node_rule(std::unique_ptr<rules::Rule> rule) &&;
    DL85Builder add_branch_rule(std::unique_ptr<rules::Rule> rule) &&;

    // The search, or the first missing part: cache, depth-2 search, error
    // function, heuristic, in that order.
    [[nodiscard]] std::expected<DL85, BuildError> build() &&;

    // Read access for checks of the configuration before it is built.
    [[nodiscard]] const rules::RuleManager& node_rules() const { return node_rules_; }
    [[nodiscard]] const rules::RuleManager& branch_rules() const { return branch_rules_; }
    [[nodiscard]] const rules::TimeLimitRule& hard_time_limit() const { return *hard_time_limit_; }
    [[nodiscard]] std::uint64_t min_sup() const { return min_sup_; }
    [[nodiscard]] std::uint64_t max_depth() const { return max_depth_; }
    [[nodiscard]] double max_error() const { return max_error_; }
    [[nodiscard]] double time_limit() const { return time_limit_; }

private:
    rules::RuleManager node_rules_;
    rules::RuleManager branch_rules_;
    std::unique_ptr<rules::TimeLimitRule> hard_time_limit_;
    std::uint64_t min_sup_ = 1;
    std::uint64_t max_depth_ = 1;
    double max_error_;
    double time_limit_;
    bool always_sort_ = false;
    bool fast_d2_ = false;
    bool similarity_lb_ = false;
    bool dynamic_branching_ = false;
    bool row_indices_input_ = false;
    std::unique_ptr<caching::trie::Trie> cache_;
    std::unique_ptr<DL85::ErrorMinimizer> depth2_search_;
    std::unique_ptr<common::errors::ErrorWrapper> error_function_;
    std::unique_ptr<common::heuristics::Heuristic> heuristic_;
};

}  // namespace quorra::algorithms::optimal::dl85
