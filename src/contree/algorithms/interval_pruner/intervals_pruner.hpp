// Strikes out split candidates of one feature of one node without
// evaluating them. A candidate i sends S[i] of the node's rows left. Moving
// one row across a cut changes each child's optimal error by at most 1, and
// the left error only grows (the right only shrinks) as rows move left; so
// an evaluated candidate bounds the cost of its neighbours, and a range
// between two evaluated candidates costs at least the left one's left error
// plus the right one's right error. The rules hold only when a side may have
// a single row (min_sup below 2); otherwise the pruner records but prunes
// nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "contree/algorithms/interval_pruner/bound.hpp"

namespace contree::algorithms::interval_pruner {

class IntervalsPruner {
public:
    // `split_indices` (S, strictly increasing) is borrowed for the pruner's
    // life; `offset` is the part of the node's gap its pruner may give away
    // (SearchParams::pruner_offset), added to every cost compared with a
    // bound; `enabled` is min_sup < 2.
    IntervalsPruner(std::span<const std::uint64_t> split_indices, std::uint64_t offset, bool enabled);

    // The same list, moved: a view that was folded and rebuilt while a
    // candidate's children were searched holds its lists anew.
    void rebind(std::span<const std::uint64_t> split_indices);

    // Records the children's errors of the split at candidate t (an absent
    // error counts as 0 and says nothing about zero errors).
    void add_result(std::uint64_t t, std::optional<std::uint64_t> left, std::optional<std::uint64_t> right);

    // True when no candidate of `bound` can cost less than `ub`.
    [[nodiscard]] bool subinterval_pruning(const Bound& bound, std::uint64_t ub) const;

    // Narrows `bound` to the candidates that may still cost less than `ub`,
    // possibly to empty.
    void interval_shrinking(Bound& bound, std::uint64_t ub) const;

    // After candidate t of [lo, hi] was evaluated with cost `excess` above the
    // bound in force (0 when not above): the struck-out candidates are
    // [left_end, right_start), which holds t. Returns (right_start, left_end).
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> neighbourhood_pruning(std::uint64_t excess, std::uint64_t lo,
                                                                                std::uint64_t hi,
                                                                                std::uint64_t t) const;

    // First index i of the range with S[i] >= value (lower_bound) or
    // S[i] > value (upper_bound); one past the range when none. The range is
    // [lo, hi] when lo < hi, else [lo, |S| - 1].
    [[nodiscard]] static std::uint64_t lower_bound(std::span<const std::uint64_t> s, std::uint64_t lo, std::uint64_t hi,
                                                   std::uint64_t value);
    [[nodiscard]] static std::uint64_t upper_bound(std::span<const std::uint64_t> s, std::uint64_t lo, std::uint64_t hi,
                                                   std::uint64_t value);

    [[nodiscard]] std::optional<std::uint64_t> zero_right_min() const { return zero_right_min_; }
    [[nodiscard]] std::optional<std::uint64_t> zero_left_max() const { return zero_left_max_; }
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] std::uint64_t offset() const { return offset_; }

private:
    struct Result {
        std::uint64_t left;
        std::uint64_t right;
    };

    [[nodiscard]] const Result* result_of(std::uint64_t candidate) const;
    void require_candidate(std::uint64_t candidate) const;

    static constexpr std::size_t reserved_results = 8;

    std::optional<std::uint64_t> zero_right_min_;
    std::optional<std::uint64_t> zero_left_max_;
    std::span<const std::uint64_t> split_indices_;
    std::unordered_map<std::uint64_t, Result> results_;
    std::uint64_t offset_;
    bool enabled_;
};

}  // namespace contree::algorithms::interval_pruner
