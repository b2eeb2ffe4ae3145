// The DL8.5 node search: one depth-first recursion per pass over itemsets.
// At every node, in this order: the hard time limit, the node rules, the
// similarity lower bound, the candidate features, then either the depth-2
// solver or the loop over the candidates with the branch rules, ordered
// children, pruning of the second child and the recording of improvements
// and completion in the node's trie entry.
//
// What a trie entry means, and what keeps it sound across passes:
// - `error` is the error of a real tree of the node (an upper bound of its
//   optimum), or +infinity;
// - a finite `upper_bound` marks the node final: its `error`, when finite,
//   is the node's optimum, and when infinite, no tree beats that bound;
// - `lower_bound` never exceeds the node's optimum.
// Values returned by a pass that a rule cut are only upper bounds; they are
// never stored or used as if they were exact.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/cover/similarities/child_lower_bounds.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

using common::is_approx_zero;
using common::nan_max;
using common::nan_min;
using cover::similarities::proven_lower_bound;
using rules::SearchStatus;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();

bool is_finite(double x) { return std::isfinite(x); }

}  // namespace

double DL85::apply_rule_result(std::uint64_t node, const rules::RuleResult& result) {
    if (!cache_->contains(node)) {
        return infinity;
    }
    // A node at the depth limit keeps its compact record when the bound
    // fits it (the rest always does).
    if (caching::trie::LeafNode* compact = cache_->leaf_record(node)) {
        if (!result.value || compact->set_upper_bound(*result.value)) {
            if (result.complete.value_or(false)) {
                compact->set_complete();
            }
            if (result.leaf.value_or(false)) {
                compact->make_leaf();
            }
            return nan_min(compact->error(), compact->leaf_error());
        }
        // Bounds that are not whole numbers: full records from now on.
        compact_leaves_ = false;
    }
    NodeData& n = data(node);
    if (result.value) {
        n.upper_bound = *result.value;
    }
    if (result.complete.value_or(false)) {
        n.complete = true;
    }
    if (result.leaf.value_or(false)) {
        n.is_leaf = true;
        n.error = n.leaf_error;
        return n.leaf_error;
    }
    return nan_min(n.error, n.leaf_error);
}

bool DL85::depth2_applies(std::uint64_t depth) const {
    return !row_indices_input_ && fast_d2_ && max_depth_ - depth <= 2;
}

common::errors::ErrorResult DL85::compute_leaf_error(const cover::Cover& cover) {
    if (row_indices_input_) {
        const std::vector<std::uint64_t> rows = cover.row_indices();
        return error_function_->compute(rows);
    }
    cover.labels_count_with_buffer(class_counts_);
    return error_function_->compute(class_counts_);
}

NodeResult DL85::recursive_search(cover::Cover& cover, SearchPath& path, std::span<const std::uint64_t> parent_candidates,
                                  std::uint64_t depth, cover::Item item, std::uint64_t mode, std::uint64_t node,
                                  SimilarityCover& similarity, rules::NodeContext& context) {
    statistics_.search_space_size += 1;
    const bool has_node = cache_->contains(node);

    // The hard time limit and the stop check, looked at every few nodes
    // (stop_watch.cpp), and by the depth-2 solver under a user's error
    // function.
    const auto stop_here = [&](bool branched) -> NodeResult {
        double error = infinity;
        if (has_node) {
            NodeData& n = data(node);
            n.upper_bound = infinity;
            error = nan_min(n.error, n.leaf_error);
        }
        return {error, hard_time_limit_->is_relaxable() ? SearchStatus::BudgetExhausted : SearchStatus::TimeLimit,
                branched};
    };
    if (must_stop()) {
        return stop_here(false);
    }

    // Node rules.
    if (const rules::RuleResult r = node_rules_.evaluate(context); !r.proceed) {
        return {apply_rule_result(node, r), r.status, false};
    }

    if (mode == 2) {
        cover.branch_on(item);
    }

    // Similarity lower bound.
    if (similarity_sound_) {
        const double lb = nan_max(similarity.bound(cover), context.lb);
        context.lb = lb;
        if (own_lower_bound_.is_active() && lb >= context.ub) {
            double error = infinity;
            if (has_node) {
                NodeData& n = data(node);
                n.lower_bound = lb;
                error = nan_min(n.error, n.leaf_error);
            }
            return {error, SearchStatus::Bound, true};
        }
        if (own_lower_bound_.is_active() && lb >= context.node_error) {
            if (has_node && is_finite(data(node).error) && !data(node).is_leaf) {
                // The bound meets the stored tree, which is therefore
                // optimal: keep it (its leaf may be worse) and make it final.
                NodeData& n = data(node);
                n.lower_bound = nan_max(n.lower_bound, n.error);
                n.upper_bound = context.ub;
                n.complete = true;
                return {n.error, SearchStatus::LeafOptimal, true};
            }
            double error = infinity;
            if (has_node) {
                NodeData& n = data(node);
                n.is_leaf = true;
                n.error = n.leaf_error;
                n.lower_bound = lb;
                error = n.leaf_error;
            }
            return {error, SearchStatus::LeafOptimal, true};
        }
        if (has_node) {
            data(node).lower_bound = lb;
        }
    }

    // Candidates: the parent's, in its order, that keep min_sup rows on both
    // sides, without the node's own feature.
    std::vector<std::uint64_t>& candidates = candidate_lists_[depth];
    common::utils::find_valid_split_attributes_into(cover, min_sup_, parent_candidates, cover::feature_of(item),
                                                    candidates);
    if (candidates.empty()) {
        double error = infinity;
        if (has_node) {
            NodeData& n = data(node);
            n.is_leaf = true;
            n.error = n.leaf_error;
            error = n.leaf_error;
        }
        return {error, SearchStatus::NoSplit, true};
    }

    // Depth-2 shortcut.
    if (depth2_applies(depth)) {
        const double stored_lower = has_node ? data(node).lower_bound : infinity;
        if (stored_lower > context.ub) {
            return {has_node ? data(node).error : infinity, SearchStatus::Bound, true};
        }
        const std::uint64_t levels = max_depth_ - depth;
        if (levels >= 1) {
            const auto solved = solve_depth2(cover, levels);
            if (!solved) {
                return stop_here(true);
            }
            if (const tree::Tree* tree = *solved) {
                const double error = tree->nodes.empty() ? largest : tree->nodes[0].error;
                cache_specialized_depth2_tree_results(path, node, *tree, 0);
                return {error, SearchStatus::Depth2Solved, true};
            }
        }
    }

    // Order.
    std::vector<double> scores;
    if (always_sort_) {
        scores = heuristic_->compute(cover, candidates);
    }

    // A tree stored by an earlier, cut visit is a real tree: look only for
    // better ones, so that a revisit never replaces it by a worse one that a
    // parent's recorded total does not account for.
    double upper = has_node ? nan_min(context.ub, data(node).error) : context.ub;
    double failure = infinity;
    bool cut = false;
    SimilarityCover own_similarity;
    const bool walking_ahead = start_walks(path, depth, candidates);

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::uint64_t a = candidates[i];

        rules::NodeContext k{};
        k.node_upper_bound = infinity;
        k.node_error = infinity;
        k.leaf_error = infinity;
        k.rank = i;
        k.discrepancy = context.discrepancy + i;
        if (scores.size() >= 2) {
            const double gap = scores[0] - scores[i] + context.gain_gap;
            k.gain_gap = gap;
            if (smallest_gain_gap_ <= 0.0) {
                smallest_gain_gap_ = gap;
            } else if (gap < smallest_gain_gap_ && statistics_.restarts <= 1) {
                smallest_gain_gap_ = gap;
            }
        }

        if (const rules::RuleResult r = branch_rules_.evaluate(k); !r.proceed) {
            return {apply_rule_result(node, r), r.status, true};
        }

        if (walking_ahead) {
            advance_walks(path, depth, candidates, i);
        } else {
            prefetch_children(path, depth, a);
            if (i + 1 < candidates.size()) {
                prefetch_children(path, depth, candidates[i + 1]);
            }
        }

        bool first_value = false;
        double lb_first = 0.0;
        double lb_second = 0.0;
        if (dynamic_branching_) {
            const std::optional<NodeData> child0 =
                cached_child(path, depth, cover::make_item(a, false), walk_slot(i));
            const std::optional<NodeData> child1 = cached_child(path, depth, cover::make_item(a, true), walk_slot(i));
            const auto [lb0, lb1] = cover::similarities::child_lower_bounds(
                child0 ? &*child0 : nullptr, child1 ? &*child1 : nullptr, cover, own_similarity, a, similarity_sound_);
            first_value = lb1 > lb0;
            lb_first = first_value ? lb1 : lb0;
            lb_second = first_value ? lb0 : lb1;
        }

        k.depth = depth + 1;
        k.item = cover::make_item(a, first_value);
        k.lb = lb_first;
        k.ub = upper;
        const auto [first, first_node] = process_branch(cover, path, k, own_similarity, candidates, depth);
        const double e1 = first.error;

        if (!(e1 < upper - lb_second)) {
            statistics_.sibling_pruning += 1;
            // The candidate's total is at least what is proven of the
            // first child (e1 only when it is exact) plus lb_second.
            double x = proven_lower_bound(read(first_node));
            if (is_finite(e1) && e1 < k.ub && first.status != SearchStatus::BudgetExhausted &&
                first.status != SearchStatus::TimeLimit) {
                x = nan_max(x, e1);
            }
            failure = nan_min(failure, lb_second + x);
            // A cut first child returned only an upper bound: the skip did
            // not prove that the candidate cannot win.
            if (first.status == SearchStatus::BudgetExhausted) {
                cut = true;
            }
            continue;
        }

        rules::NodeContext k2{};
        k2.depth = depth + 1;
        k2.ub = upper - e1;
        k2.lb = lb_second;
        k2.node_upper_bound = infinity;
        k2.item = cover::make_item(a, !first_value);
        k2.support = 0;
        k2.rank = i;
        k2.discrepancy = context.discrepancy + i;
        k2.gain_gap = 0.0;
        k2.node_error = infinity;
        k2.leaf_error = infinity;
        const auto [second, second_node] = process_branch(cover, path, k2, own_similarity, candidates, depth);
        const double total = e1 + second.error;
        const bool child_cut =
            first.status == SearchStatus::BudgetExhausted || second.status == SearchStatus::BudgetExhausted;

        if (total < upper) {
            NodeData& n = data(node);
            n.error = total;
            n.set_test(a);
            n.is_leaf = false;
            if (is_approx_zero(n.lower_bound - total)) {
                n.upper_bound = context.ub;
                n.complete = true;
                return {total, SearchStatus::Optimal, true};
            }
            upper = total;
            cut = cut || child_cut;
        } else {
            // The returned errors may be stale upper bounds; only what is
            // proven of the two children bounds the candidate from below.
            failure =
                nan_min(failure, proven_lower_bound(read(first_node)) + proven_lower_bound(read(second_node)));
            cut = cut || child_cut;
        }
    }

    if (!has_node) {
        return {infinity, cut ? SearchStatus::BudgetExhausted : SearchStatus::Optimal, true};
    }
    NodeData& n = data(node);
    // Below the root the leaf itself may be the best tree under the bound:
    // an error function with a cost per leaf can make every split worse than
    // the leaf. (A split never raises the misclassification count, so there
    // this changes nothing. The root's bound is its leaf error, and the
    // read-out offers the root leaf itself.)
    if (n.leaf_error < context.ub && !(n.error <= n.leaf_error)) {
        n.is_leaf = true;
        n.error = n.leaf_error;
    }
    if (cut) {
        // Not exhaustive: the stored tree is only the best found, and
        // nothing is proven about the trees that were not tried.
        n.upper_bound = infinity;
    } else if (is_finite(n.error) && !(n.error < context.ub)) {
        // Nothing beats the bound, but the stored tree (from an earlier, cut
        // visit) is not known to be optimal: the node must not be reused as
        // final with it. What is proven is the bound.
        n.upper_bound = infinity;
        n.lower_bound = nan_max(n.lower_bound, context.ub);
    } else {
        n.complete = true;
        n.upper_bound = context.ub;
        if (std::isinf(n.error)) {
            // Every split costs at least the bound and the failure bound;
            // the leaf, not below the bound, may still cost less than the
            // failure bound.
            n.lower_bound = nan_max(n.lower_bound, nan_min(n.leaf_error, nan_max(failure, context.ub)));
        }
    }
    return {n.error, cut ? SearchStatus::BudgetExhausted : SearchStatus::Optimal, true};
}

std::pair<NodeResult, std::uint64_t> DL85::process_branch(cover::Cover& cover, SearchPath& path,
                                                          rules::NodeContext& context, SimilarityCover& similarity,
                                                          std::span<const std::uint64_t> candidates,
                                                          std::uint64_t depth) {
    const cover::Item item = context.item;
    const bool pushed = path.push(item);
    // A child at the depth limit only ever becomes a leaf there: it gets a
    // compact record (unless one has failed to hold its values).
    const bool leaf = compact_leaves_ && context.depth >= max_depth_;
    // The child's rank is its candidate's position in the loop, which chose
    // the slot of its walks.
    const caching::InsertResult inserted = find_child(path, depth, item, walk_slot(context.rank), leaf);
    const std::uint64_t index = inserted.index;
    const bool evaluated = inserted.status == caching::InsertStatus::Evaluated;

    if (!evaluated && must_stop()) {
        // The node would stop at its entry anyway: not scoring it spares a
        // call of a user's error function per remaining candidate of every
        // node on the path. It stays unevaluated, so it scores nothing.
        if (pushed) {
            path.remove(item);
        }
        return {{infinity, hard_time_limit_->is_relaxable() ? SearchStatus::BudgetExhausted : SearchStatus::TimeLimit,
                 false},
                index};
    }
    // Whether the cover holds the child's rows already. Class counts are
    // taken without restricting it: most children stop at the node rules
    // (the depth limit above all), which need no rows, and a child that goes
    // on restricts the cover itself as a cached one does. Only row indices,
    // whose order follows the cover's word order, are listed from the
    // restricted cover as always.
    bool restricted = false;
    if (evaluated) {
        statistics_.cache_hits += 1;
        const NodeData m = read(index);
        context.node_error = m.error;
        context.support = m.support;
        context.node_upper_bound = m.upper_bound;
        context.leaf_error = m.leaf_error;
    } else {
        common::errors::ErrorResult leaf;
        if (row_indices_input_) {
            context.support = cover.branch_on(item);
            restricted = true;
            leaf = compute_leaf_error(cover);
        } else {
            context.support = cover.labels_count_if_branch_on(item, class_counts_);
            leaf = error_function_->compute(class_counts_);
        }
        context.leaf_error = leaf.error;
        context.node_upper_bound = infinity;
        // Below 2^32: the cover sums its counts in 32 bits.
        const auto support = static_cast<std::uint32_t>(context.support);
        caching::trie::LeafNode* compact = cache_->leaf_record(index);
        if (compact == nullptr || !compact->set_evaluation(leaf.error, leaf.prediction, context.lb, support)) {
            // Values a compact record does not hold: full records from now on.
            compact_leaves_ = compact_leaves_ && compact == nullptr;
            NodeData& m = data(index);
            m.leaf_error = leaf.error;
            m.leaf_prediction = leaf.prediction;
            m.lower_bound = context.lb;
            m.support = support;
        }
    }

    // Mode 2 has the child restrict the cover when it gets past its rules.
    const NodeResult result =
        recursive_search(cover, path, candidates, depth + 1, item, restricted ? 1 : 2, index, similarity, context);
    restricted = restricted || result.branched;
    if (similarity_sound_ && result.status == SearchStatus::Bound) {
        if (!restricted) {
            cover.branch_on(item);
            restricted = true;
        }
        similarity.store(cover, read(index).lower_bound);
    }
    if (restricted) {
        cover.backtrack();
    }
    if (pushed) {
        path.remove(item);
    }
    return {result, index};
}

std::expected<const tree::Tree*, common::types::FitError> DL85::solve_depth2(cover::Cover& cover,
                                                                            std::uint64_t levels) {
    using caching::row_set_table::RowSetTable;
    using common::types::FitError;
    // With min_sup 0 the solver, which looks at every feature, could split
    // on a feature of the search path: one side empty, the other the node
    // itself, whose entry the write-back would then overwrite with its own
    // subtree's. A split with an empty side never lowers a non-negative
    // error, so a support of 1 gives the same optimum and keeps every cache
    // key a set of distinct features, as the candidate loop does.
    const std::uint64_t support = std::max<std::uint64_t>(min_sup_, 1);
    // The answer depends on the rows, the levels and the search's fixed
    // support; a user's error function may count its calls, so it is always
    // asked.
    const bool by_rows = depth2_search_->scores_misclassification();
    caching::row_set_table::RowSetKey key;
    if (by_rows) {
        if (row_sets_pass_ != statistics_.restarts) {
            row_sets_.bind(cover);
            row_sets_pass_ = statistics_.restarts;
        }
        key = RowSetTable::key_of(cover, levels);
        if (row_sets_.find(key, cover, depth2_tree_)) {
            depth2_counts_.reused += 1;
            return depth2_tree_.nodes.empty() ? nullptr : &depth2_tree_;
        }
    }
    depth2_counts_.solved += 1;
    auto solved = depth2_search_->fit(support, levels, cover);
    // A solve may take long on many rows: the next node looks at the clock.
    look_at_clock_next();
    if (solved) {
        depth2_tree_ = std::move(*solved);
        // An empty tree would read back as "no tree".
        if (by_rows && !depth2_tree_.nodes.empty()) {
            row_sets_.insert(key, cover, &depth2_tree_);
        }
        return &depth2_tree_;
    }
    if (solved.error().kind() == FitError::Kind::Stopped) {
        return std::unexpected(solved.error());
    }
    if (by_rows && (solved.error().kind() == FitError::Kind::EmptyTree ||
                    solved.error().kind() == FitError::Kind::EmptyCandidates)) {
        row_sets_.insert(key, cover, nullptr);
    }
    return nullptr;
}

void DL85::cache_specialized_depth2_tree_results(SearchPath& path, std::uint64_t node, const tree::Tree& tree,
                                                 std::uint64_t tree_node) {
    // The writes go through the trie, so that the nodes made below stay
    // short records.
    if (tree_node >= tree.nodes.size()) {
        if (cache_->contains(node)) {
            cache_->set_final_leaf(node, largest, 0.0);
        }
        return;
    }
    const tree::TreeNode& t = tree.nodes[tree_node];
    if (cache_->contains(node)) {
        if (!t.test) {
            cache_->set_final_leaf(node, t.error, t.value.value_or(0.0));
            return;
        }
        cache_->set_final_split(node, t.error, *t.test);
    }
    if (!t.test) {
        return;
    }
    const std::uint64_t links[2] = {t.left, t.right};
    for (int v = 0; v < 2; ++v) {
        if (links[v] == 0) {
            continue;
        }
        const cover::Item child_item = cover::make_item(*t.test, v == 1);
        const bool pushed = path.push(child_item);
        const std::uint64_t child = cache_->insert_final(path.items()).index;
        cache_specialized_depth2_tree_results(path, child, tree, links[v]);
        if (pushed) {
            path.remove(child_item);
        }
    }
}

}  // namespace quorra::algorithms::optimal::dl85
