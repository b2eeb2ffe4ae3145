// The error-minimising depth-2 solver. Both searches keep their bounds,
// tie-breaks and the order of their error-function calls exactly, since a
// user's error function observes the calls and a different bound gives a
// different tree: the value-0 side accepts splits below the parent's leaf
// error, the value-1 side splits below the best tree's error, and every
// later split must beat the earlier one strictly.
//
// Under an error function that charges per leaf (a sparsity penalty, a
// concave function) a split can cost more than the leaf it replaces, so
// after its pairs each side, and at the end the root, is weighed against its
// own leaf: a leaf strictly below the best split is the answer there. With
// the misclassification count a split never costs more than its leaf, so
// this never changes a tree there, and ties keep the split.
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/depth_two_layout.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer {

namespace {

using common::is_approx_zero;
using common::errors::ErrorResult;
using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

using layout::leaf00;
using layout::leaf01;
using layout::leaf10;
using layout::leaf11;
using layout::answer;
using layout::keep_better_root;
using layout::leaf_tree;
using layout::make_side_leaf;
using layout::root;
using layout::side0;
using layout::side1;

// out = a - b class by class.
void subtract(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b, std::vector<std::uint64_t>& out) {
    for (std::size_t c = 0; c < out.size(); ++c) {
        out[c] = a[c] - b[c];
    }
}

bool is_misclassification(const common::errors::ErrorWrapper& error) {
    const auto* native = dynamic_cast<const common::errors::NativeError*>(&error);
    return native != nullptr && native->function() == &common::errors::classification_error;
}

// An error function under watch: every `period` calls it asks whether the
// solve must end (its time limit reached, its stop check asked). From then
// on it answers +infinity without calling the function, which the solve's
// pruning skips at once, so the solve runs out without further calls and
// its caller reports it as stopped.
class Watched {
public:
    static constexpr unsigned period = 16;

    Watched(const common::errors::ErrorWrapper& error, const rules::TimeLimitRule* time_limit,
            platform::StopCheck* stop)
        : error_(error),
          time_limit_(time_limit != nullptr && time_limit->limit() < std::numeric_limits<double>::infinity()
                          ? time_limit
                          : nullptr),
          stop_(stop) {}

    ErrorResult operator()(std::span<const std::uint64_t> counts) {
        if (stopped_) {
            return {std::numeric_limits<double>::infinity(), 0.0};
        }
        if (calls_++ % period == 0 && must_stop()) {
            stopped_ = true;
            return {std::numeric_limits<double>::infinity(), 0.0};
        }
        return error_.compute(counts);
    }

    [[nodiscard]] bool stopped() const { return stopped_; }

private:
    bool must_stop() const {
        return (time_limit_ != nullptr && time_limit_->limit_reached()) ||
               (stop_ != nullptr && stop_->stop_requested());
    }

    const common::errors::ErrorWrapper& error_;
    const rules::TimeLimitRule* time_limit_;
    platform::StopCheck* stop_;
    unsigned calls_ = 0;
    bool stopped_ = false;
};

}  // namespace

ErrorMinimizer::ErrorMinimizer() : ErrorMinimizer(std::make_unique<common::errors::NativeError>()) {}

ErrorMinimizer::ErrorMinimizer(std::unique_ptr<common::errors::ErrorWrapper> error) : error_(std::move(error)) {
    platform::require(error_ != nullptr, "ErrorMinimizer needs an error function");
    misclassification_ = is_misclassification(*error_);
    if (misclassification_) {
        native_ = std::make_unique<MisclassificationSearch>();
    }
}

FitResult ErrorMinimizer::fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) {
    if (depth == 1) {
        return find_optimal_depth_one_tree(min_sup, cover, std::nullopt);
    }
    if (depth != 2) {
        return std::unexpected(FitError::invalid_depth(depth));
    }
    const std::vector<std::uint64_t> candidates =
        common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
    if (candidates.size() == 1) {
        return find_optimal_depth_one_tree(min_sup, cover, std::span<const std::uint64_t>(candidates));
    }
    if (candidates.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    return depth_two_search(min_sup, cover, candidates);
}

FitResult ErrorMinimizer::find_optimal_depth_one_tree(std::uint64_t min_sup, cover::Cover& cover,
                                                      std::optional<std::span<const std::uint64_t>> candidates) {
    const std::vector<std::uint64_t> valid =
        common::utils::find_valid_split_attributes(cover, min_sup, candidates, std::nullopt);
    if (valid.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    // The misclassification count is never watched: this loop is short.
    Watched error(*error_, misclassification_ ? nullptr : time_limit_, misclassification_ ? nullptr : stop_);
    const std::vector<std::uint64_t> parent = cover.rows().count_intersect_with_many(cover.labels());
    std::vector<std::uint64_t> left(parent.size(), 0);
    std::vector<std::uint64_t> right(parent.size(), 0);

    Tree result = Tree::empty_tree(1);
    double best = std::numeric_limits<double>::infinity();
    for (const std::uint64_t attribute : valid) {
        cover.branch_on(cover::make_item(attribute, false));
        cover.labels_count_with_buffer(left);
        const ErrorResult on_left = error(left);
        cover.backtrack();
        subtract(parent, left, right);
        const ErrorResult on_right = error(right);
        const double total = on_left.error + on_right.error;
        if (total < best) {
            result.nodes[0].test = attribute;
            result.nodes[0].error = total;
            set_leaf(result.nodes[1], on_left);
            set_leaf(result.nodes[2], on_right);
            best = total;
        }
    }
    if (error.stopped()) {
        return std::unexpected(FitError::stopped());
    }
    if (std::isinf(result.nodes[0].error)) {
        return std::unexpected(FitError::empty_tree());
    }
    // The node's own leaf is scored only now, after every split, so the calls
    // the splits make come in their order; the misclassification count needs
    // no such call, since no split of it costs more than its leaf.
    if (!misclassification_) {
        const ErrorResult leaf = error(parent);
        if (error.stopped()) {
            return std::unexpected(FitError::stopped());
        }
        if (leaf.error < result.nodes[0].error) {
            return leaf_tree(leaf);
        }
    }
    return result;
}

namespace {

// The depth-two search under `score`, a callable from class counts to
// (error, prediction), with the written bounds and call order. The
// misclassification count has its own search (misclassification_search),
// which gives the same trees.
template <typename Score>
FitResult search_depth_two(const Score& score, std::uint64_t min_sup, cover::Cover& cover,
                           std::span<const std::uint64_t> candidates) {
    const CountMatrix matrix = CountMatrix::build(cover, candidates);
    const std::size_t k = candidates.size();

    const std::vector<std::uint64_t> parent = cover.rows().count_intersect_with_many(cover.labels());
    const std::uint64_t n = cover.count();
    const ErrorResult parent_leaf = score(parent);
    const double parent_error = parent_leaf.error;

    const Tree blank = Tree::empty_tree(2);
    Tree best = blank;
    Tree current = blank;
    const std::size_t n_classes = parent.size();
    std::vector<std::uint64_t> counts0(n_classes);    // C0, one buffer for every root candidate
    std::vector<std::uint64_t> counts01(n_classes);   // C01
    std::vector<std::uint64_t> counts00(n_classes);   // C00
    std::vector<std::uint64_t> counts10(n_classes);   // C10

    for (std::size_t i = 0; i < k; ++i) {
        const std::span<const std::uint64_t> counts1 = matrix.ones(i);
        const std::uint64_t support1 = matrix.ones_support(i);
        const std::uint64_t support0 = n - support1;
        if (support0 < min_sup || support1 < min_sup) {
            continue;
        }
        subtract(parent, counts1, counts0);
        // Both supports are at least min_sup here, so s - min_sup < min_sup
        // is s < 2 * min_sup without overflow.
        const bool split0 = support0 - min_sup >= min_sup;
        const bool split1 = support1 - min_sup >= min_sup;

        current = blank;
        std::vector<TreeNode>& nodes = current.nodes;
        nodes[root].test = candidates[i];
        nodes[root].error = parent_error;

        const ErrorResult leaf0 = score(counts0);
        if (!split0) {
            set_leaf(nodes[side0], leaf0);
            nodes[side0].left = 0;
            nodes[side0].right = 0;
            if (leaf0.error > best.nodes[root].error) {
                continue;
            }
        } else {
            double bound = nodes[root].error;
            if (leaf0.error < bound) {
                set_leaf(nodes[side0], leaf0);
            }
            for (std::size_t j = 0; j < k; ++j) {
                if (j == i) {
                    continue;
                }
                const std::uint64_t support01 = matrix.ones_support(j) - matrix.support(i, j);
                const std::uint64_t support00 = support0 - support01;
                if (support01 < min_sup || support00 < min_sup) {
                    continue;
                }
                subtract(matrix.ones(j), matrix.at(i, j), counts01);
                const ErrorResult on01 = score(counts01);
                if (on01.error >= bound) {
                    continue;
                }
                subtract(counts0, counts01, counts00);
                const ErrorResult on00 = score(counts00);
                const double total = on01.error + on00.error;
                if (total >= bound) {
                    continue;
                }
                nodes[side0].test = candidates[j];
                nodes[side0].error = total;
                set_leaf(nodes[leaf00], on00);
                set_leaf(nodes[leaf01], on01);
                if (is_approx_zero(total)) {
                    break;
                }
                bound = total;
            }
            if (nodes[side0].test && leaf0.error < nodes[side0].error) {
                make_side_leaf(nodes, side0, leaf00, leaf0);
            }
        }

        const ErrorResult leaf1 = score(counts1);
        if (!split1) {
            set_leaf(nodes[side1], leaf1);
            nodes[side1].left = 0;
            nodes[side1].right = 0;
        } else {
            const double best_error = best.nodes[root].error;
            const double left_error = nodes[side0].error;
            if (best_error < left_error || leaf1.error < best_error - left_error) {
                set_leaf(nodes[side1], leaf1);
            }
            double bound = best_error;
            for (std::size_t j = 0; j < k; ++j) {
                if (j == i) {
                    continue;
                }
                const std::uint64_t support11 = matrix.support(i, j);
                const std::uint64_t support10 = support1 - support11;
                if (support11 < min_sup || support10 < min_sup) {
                    continue;
                }
                const std::span<const std::uint64_t> counts11 = matrix.at(i, j);
                subtract(counts1, counts11, counts10);
                const ErrorResult on10 = score(counts10);
                if (on10.error >= bound) {
                    continue;
                }
                const ErrorResult on11 = score(counts11);
                const double total = on10.error + on11.error;
                if (total >= bound) {
                    continue;
                }
                nodes[side1].test = candidates[j];
                nodes[side1].error = total;
                set_leaf(nodes[leaf10], on10);
                set_leaf(nodes[leaf11], on11);
                if (is_approx_zero(total)) {
                    break;
                }
                bound = total;
            }
            if (nodes[side1].test && leaf1.error < nodes[side1].error) {
                make_side_leaf(nodes, side1, leaf10, leaf1);
            }
        }

        if (keep_better_root(best, current)) {
            break;
        }
    }
    return answer(std::move(best), parent_error, parent_leaf);
}

}  // namespace

FitResult ErrorMinimizer::depth_two_search(std::uint64_t min_sup, cover::Cover& cover,
                                           std::span<const std::uint64_t> candidates) const {
    if (misclassification_) {
        return native_->run(min_sup, cover, candidates);
    }
    Watched error(*error_, time_limit_, stop_);
    const auto user = [&error](std::span<const std::uint64_t> counts) { return error(counts); };
    FitResult result = search_depth_two(user, min_sup, cover, candidates);
    if (error.stopped()) {
        return std::unexpected(FitError::stopped());
    }
    return result;
}

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer
