// The DL8.5 search: a depth-first branch-and-bound search for the decision
// tree of bounded depth with the smallest error over 0/1 features. Every
// itemset it meets is cached in a trie, so a node reached again (by another
// order of the same tests, or in a later pass) is answered from the cache.
// Relaxable rules may cut a pass; the caller then runs another pass, which
// continues the same search with the cache, the counters and the rules.
//
// Built only by DL85Builder. The passes live in passes.cpp, the node search
// in node_search.cpp, the read-out of the best tree in read_out.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/stop.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/heuristics/heuristic.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/dl85/node_result.hpp"
#include "quorra/algorithms/optimal/dl85/search_statistics.hpp"
#include "quorra/algorithms/optimal/rules/lower_bound_rule.hpp"
#include "quorra/algorithms/optimal/rules/node_context.hpp"
#include "quorra/algorithms/optimal/rules/rule_manager.hpp"
#include "quorra/algorithms/optimal/rules/search_status.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/caching/row_set_table/row_set_table.hpp"
#include "quorra/caching/trie/trie.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"
#include "quorra/tree/tree.hpp"

namespace quorra::algorithms::optimal::dl85 {

class DL85Builder;

class DL85 {
public:
    using ErrorMinimizer = depth2::error_minimizer::ErrorMinimizer;

    DL85(DL85&&) noexcept = default;
    DL85& operator=(DL85&&) noexcept = default;
    DL85(const DL85&) = delete;
    DL85& operator=(const DL85&) = delete;
    ~DL85() = default;

    // One pass over the rows of `cover`, which must have no open branch and
    // is left that way. Status 8 (BudgetExhausted) asks for another pass.
    std::pair<double, rules::SearchStatus> partial_fit(cover::Cover& cover);

    // The best tree of the last pass (empty before the first).
    [[nodiscard]] const tree::Tree& tree() const { return tree_; }
    [[nodiscard]] const SearchStatistics& statistics() const { return statistics_; }
    // The hard time limit: its start times the whole search.
    [[nodiscard]] const rules::TimeLimitRule& hard_time_limit() const { return *hard_time_limit_; }

    // Polled wherever the hard time limit is tested (null: none); a pass
    // that it stops ends as one that the time limit stops. Borrowed: set it
    // back to null before it dies.
    void set_stop_check(platform::StopCheck* stop);

    [[nodiscard]] std::uint64_t min_sup() const { return min_sup_; }
    [[nodiscard]] std::uint64_t max_depth() const { return max_depth_; }
    [[nodiscard]] double max_error() const { return max_error_; }
    [[nodiscard]] double time_limit() const { return time_limit_; }
    [[nodiscard]] bool always_sort() const { return always_sort_; }
    [[nodiscard]] bool fast_d2() const { return fast_d2_; }
    [[nodiscard]] bool similarity_lb() const { return similarity_lb_; }
    [[nodiscard]] bool dynamic_branching() const { return dynamic_branching_; }
    [[nodiscard]] bool row_indices_input() const { return row_indices_input_; }
    [[nodiscard]] const rules::RuleManager& node_rules() const { return node_rules_; }
    [[nodiscard]] const rules::RuleManager& branch_rules() const { return branch_rules_; }
    [[nodiscard]] const caching::trie::Trie& cache() const { return *cache_; }
    [[nodiscard]] std::span<const std::uint64_t> root_attributes() const { return root_attributes_; }
    [[nodiscard]] double smallest_gain_gap() const { return smallest_gain_gap_; }

    // How the nodes handed to the depth-2 solver were answered, over the
    // object's life: by a solve, or from the row-set table. For measuring;
    // no statistic of the search depends on it.
    struct Depth2Counts {
        std::uint64_t solved = 0;
        std::uint64_t reused = 0;
    };
    [[nodiscard]] const Depth2Counts& depth2_counts() const { return depth2_counts_; }

    // The most nodes the search enters between two looks at the clock and
    // the stop check.
    static constexpr std::uint32_t max_clock_stride = 64;
    // The trie size (in nodes) from which a node's loop walks to the
    // children of its next candidates ahead (child_lookup.cpp). Only the
    // speed depends on it; tests set it to compare both ways.
    void set_walk_ahead_nodes(std::uint64_t nodes) { walk_ahead_nodes_ = nodes; }
    // Whether children made at the depth limit get compact records (on by
    // default; off gives every node a full record, for comparing).
    void set_compact_leaves(bool compact) { compact_leaves_ = compact; }

    // Bytes the row-set table holds (for measuring).
    [[nodiscard]] std::size_t row_set_bytes() const { return row_sets_.reserved_bytes(); }

private:
    friend class DL85Builder;

    struct Configuration {
        rules::RuleManager node_rules;
        rules::RuleManager branch_rules;
        std::unique_ptr<rules::TimeLimitRule> hard_time_limit;
        std::uint64_t min_sup;
        std::uint64_t max_depth;
        double max_error;
        double time_limit;
        bool always_sort;
        bool fast_d2;
        bool similarity_lb;
        bool dynamic_branching;
        bool row_indices_input;
        std::unique_ptr<caching::trie::Trie> cache;
        std::unique_ptr<ErrorMinimizer> depth2_search;
        std::unique_ptr<common::errors::ErrorWrapper> error_function;
        std::unique_ptr<common::heuristics::Heuristic> heuristic;
    };
    explicit DL85(Configuration configuration);

    using SimilarityCover = cover::similarities::SimilarityCover;
    using NodeData = caching::helpers::NodeData;
    using SearchPath = caching::helpers::SearchPath;

    // The node search (node_search.cpp).
    NodeResult recursive_search(cover::Cover& cover, SearchPath& path, std::span<const std::uint64_t> parent_candidates,
                                std::uint64_t depth, cover::Item item, std::uint64_t mode, std::uint64_t node,
                                SimilarityCover& similarity, rules::NodeContext& context);
    std::pair<NodeResult, std::uint64_t> process_branch(cover::Cover& cover, SearchPath& path,
                                                        rules::NodeContext& context, SimilarityCover& similarity,
                                                        std::span<const std::uint64_t> candidates, std::uint64_t depth);
    common::errors::ErrorResult compute_leaf_error(const cover::Cover& cover);
    void cache_specialized_depth2_tree_results(SearchPath& path, std::uint64_t node, const tree::Tree& tree,
                                               std::uint64_t tree_node);
    // The depth-2 solver's tree for the cover's rows at `levels` (1 or 2),
    // or nullptr when it gives none; from the row-set table when it can.
    // The error (FitError::stopped) only when a watched error function's
    // solve was ended by the clock or a stop request.
    std::expected<const tree::Tree*, common::types::FitError> solve_depth2(cover::Cover& cover,
                                                                          std::uint64_t levels);
    // What a stopping rule result does to node; returns the node's error.
    double apply_rule_result(std::uint64_t node, const rules::RuleResult& result);
    [[nodiscard]] bool depth2_applies(std::uint64_t depth) const;
    // Finding children in the trie (child_lookup.cpp). The loop over a
    // node's candidates keeps the walks to the children of its next
    // walk_window candidates going side by side; candidate j's walks sit in
    // slot walk_slot(j) of the node's depth, a slot that no later candidate
    // of the window takes before j's children are entered.
    static constexpr std::size_t walk_window = 4;
    [[nodiscard]] static std::size_t walk_slot(std::size_t j) { return j % (walk_window + 1); }
    struct ChildWalk {
        static constexpr std::uint64_t no_parent = std::numeric_limits<std::uint64_t>::max();
        // The parent node and item the walk is for (no_parent: none), and
        // the item's place among the parent's items.
        std::uint64_t parent = no_parent;
        cover::Item item = 0;
        std::size_t position = 0;
        // The first position of the child's itemset whose link is not
        // followed yet (the itemset's length when the child was found).
        std::size_t next = 0;
        // Whether the walk found the child or a missing link.
        bool ended = false;
        // The trie nodes of the itemset's first items, as far as the walk
        // got: the child's prefixes once complete.
        std::vector<std::uint64_t> chain;
    };
    // The trie node of the parent's path (at `depth`) with `item` added
    // (`path` already holds it), found from the parent's prefixes and the
    // walk kept in `slot`. Missing nodes are made, the status is reported as
    // Trie::insert does, and the child's prefixes are recorded. With `leaf`,
    // a child made here gets a compact record.
    caching::InsertResult find_child(const SearchPath& path, std::uint64_t depth, cover::Item item, std::size_t slot,
                                     bool leaf);
    // A copy of the cache entry of the child of the node at `depth` (whose
    // path is `path`) under `item`, or nullopt when it is not cached; adds
    // nothing to the cache and keeps its walk in `slot`.
    std::optional<NodeData> cached_child(const SearchPath& path, std::uint64_t depth, cover::Item item,
                                         std::size_t slot);
    // The loop's walks: begun for the first candidates (false: the trie is
    // too small for walking ahead to pay, and nothing is begun), then moved
    // on as candidate i is taken.
    bool start_walks(const SearchPath& path, std::uint64_t depth, std::span<const std::uint64_t> candidates);
    void advance_walks(const SearchPath& path, std::uint64_t depth, std::span<const std::uint64_t> candidates,
                       std::size_t i);
    void begin_walks(const SearchPath& path, std::uint64_t depth, std::uint64_t feature, std::size_t slot);
    // Starts loading the first links that the walks to both children of the
    // node at `depth` under `feature` probe.
    void prefetch_children(const SearchPath& path, std::uint64_t depth, std::uint64_t feature) const;
    // The walk in `slot` to the child under `item` (at `position` among the
    // parent's items, `after` the parent's items from there on), finished,
    // or made again unless the kept one is for this child and still good.
    ChildWalk& walk_of(std::size_t position, std::span<const cover::Item> after, std::uint64_t depth,
                       cover::Item item, std::size_t slot);
    // The walk set back to the parent's prefix before `position`, not ended.
    void reset_walk(std::size_t position, std::uint64_t depth, cover::Item item, ChildWalk& walk);
    // A walk's start at the parent's prefix before `position`, and one link
    // further (the next link's or the child record's load started).
    void begin_walk(std::size_t position, std::uint64_t depth, cover::Item item, ChildWalk& walk);
    void step_walk(ChildWalk& walk, std::span<const cover::Item> after);
    // The whole walk at once, as far as it gets.
    void walk_to_child(std::size_t position, std::span<const cover::Item> after, std::uint64_t depth,
                       cover::Item item, ChildWalk& walk);

    // The read-out of the best tree (read_out.cpp).
    void read_out_tree();
    void build_tree_branches(std::uint64_t attribute, SearchPath& path, tree::Tree& tree, std::uint64_t parent);

    // The first pass's preparation (passes.cpp).
    void prepare_first_pass(cover::Cover& cover);

    // The node's full record (a compact or short one moves to one).
    [[nodiscard]] NodeData& data(std::uint64_t node) { return cache_->node(node).data; }
    // A copy of the node's record, of any kind, moving nothing.
    [[nodiscard]] NodeData read(std::uint64_t node) const { return cache_->read(node); }

    // Whether the node search must end here: the hard time limit is reached
    // (a limit of +infinity or NaN never is, and costs no clock read) or the
    // stop check asks. Both are looked at only every clock_stride_-th call
    // (stop_watch.cpp); the first call of a pass and every call after a
    // depth-2 solve always look.
    [[nodiscard]] bool must_stop();
    void look_at_clock_next() { clock_countdown_ = 0; }

    // Configuration, fixed by the builder (rule states and bounds, the hard
    // time limit's clock, the discrepancy limit and gain scale excepted).
    rules::RuleManager node_rules_;
    rules::RuleManager branch_rules_;
    std::unique_ptr<rules::TimeLimitRule> hard_time_limit_;
    std::uint64_t min_sup_;
    std::uint64_t max_depth_;
    double max_error_;
    double time_limit_;
    bool always_sort_;
    bool fast_d2_;
    bool similarity_lb_;
    bool dynamic_branching_;
    bool row_indices_input_;
    std::unique_ptr<caching::trie::Trie> cache_;
    std::unique_ptr<ErrorMinimizer> depth2_search_;
    std::unique_ptr<common::errors::ErrorWrapper> error_function_;
    std::unique_ptr<common::heuristics::Heuristic> heuristic_;
    rules::LowerBoundRule own_lower_bound_;
    platform::StopCheck* stop_ = nullptr;
    // Calls of must_stop left before the next look, the current stride, and
    // when the clock was last read.
    std::uint32_t clock_countdown_ = 0;
    std::uint32_t clock_stride_ = 1;
    platform::Instant last_clock_read_{};

    // The similarity bound holds only where a row outside a node can lower
    // its error by at most one and a subset can always use a superset's
    // tree: the native misclassification count on class counts, with a
    // minimum support of at most 1. Elsewhere it would prune optimal trees.
    bool similarity_sound_ = false;

    // Run-time state.
    tree::Tree tree_;
    std::vector<std::uint64_t> root_attributes_;
    SearchStatistics statistics_;
    double smallest_gain_gap_ = 0.0;

    // Scratch reused by every node, so that the search allocates nothing per
    // node: one candidate list per depth (a node writes its own level while
    // its parent's list stays intact one level up) and the class counts.
    std::vector<std::vector<std::uint64_t>> candidate_lists_;
    std::vector<std::uint64_t> class_counts_;
    // prefix_nodes_[d][j]: the trie node of the first j items of the path of
    // the node being searched at depth d. A child's itemset shares the
    // parent's prefix up to its new item, so its lookup starts there instead
    // of at the root: one hash probe per item after the new one.
    std::vector<std::vector<std::uint64_t>> prefix_nodes_;
    // The trie size from which the loops walk ahead: below it the trie
    // mostly stays in the processor's caches (set_walk_ahead_nodes).
    std::uint64_t walk_ahead_nodes_ = std::uint64_t{1} << 19;
    // Until a compact record fails to hold a node's values.
    bool compact_leaves_ = true;
    // Per depth, slot and child value: the latest walk to a child. The loop
    // walks ahead, dynamic branching looks both children up before it
    // enters them, and entering a child reuses its walk instead of probing
    // the same links again.
    std::vector<std::array<std::array<ChildWalk, 2>, walk_window + 1>> child_walks_;

    // Depth-2 answers by row set, used when the solver scores with the
    // misclassification count; bound to the data at the first question of
    // each pass (row_sets_pass_ is the pass it was bound in).
    caching::row_set_table::RowSetTable row_sets_;
    std::uint64_t row_sets_pass_ = 0;
    tree::Tree depth2_tree_;
    Depth2Counts depth2_counts_;
};

}  // namespace quorra::algorithms::optimal::dl85
