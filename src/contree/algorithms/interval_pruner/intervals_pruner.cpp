// The pruning rules. Every sum of errors saturates: a child's bound may be
// the largest value.
#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"

#include <algorithm>

#include "contree/common/saturating.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::interval_pruner {

using common::saturating_add;

IntervalsPruner::IntervalsPruner(std::span<const std::uint64_t> split_indices, std::uint64_t offset, bool enabled)
    : split_indices_(split_indices), offset_(offset), enabled_(enabled) {
    // Room for an eighth of the candidates, but no more than a deep dive can
    // afford at each of its levels: there the results are few.
    results_.reserve(std::min<std::size_t>(split_indices.size() / 8, reserved_results));
}

void IntervalsPruner::rebind(std::span<const std::uint64_t> split_indices) {
    platform::require(split_indices.size() == split_indices_.size(), "a pruner rebound to another split list");
    split_indices_ = split_indices;
}

void IntervalsPruner::require_candidate(std::uint64_t candidate) const {
    platform::require(candidate < split_indices_.size(), "candidate outside the feature's split list");
}

const IntervalsPruner::Result* IntervalsPruner::result_of(std::uint64_t candidate) const {
    const auto found = results_.find(candidate);
    return found == results_.end() ? nullptr : &found->second;
}

// Stores what is known of candidate t. A side without a value is stored as 0, the weakest bound,
// but leaves the zero marks alone, since those need a real error of zero. A second call for the
// same t replaces its result but never takes back a mark.
void IntervalsPruner::add_result(std::uint64_t t, std::optional<std::uint64_t> left,
                                 std::optional<std::uint64_t> right) {
    require_candidate(t);
    // With no errors left of t, a lower candidate has none there either and gives more rows to the
    // right side, so it cannot beat t. The largest such t therefore rules out the most; the right
    // side mirrors this with the smallest.
    if (left && *left == 0) {
        zero_left_max_ = zero_left_max_ ? std::max(*zero_left_max_, t) : t;
    }
    if (right && *right == 0) {
        zero_right_min_ = zero_right_min_ ? std::min(*zero_right_min_, t) : t;
    }
    results_[t] = Result{left.value_or(0), right.value_or(0)};
}

// A candidate inside the range has at least the rows of bound.left on its left and those of
// bound.right on its right, so those two errors bound its cost from below. A missing neighbour or
// result adds 0. With errors 3 and 4, offset 1 and ub 8, the sum equals ub and the range is
// dropped, as it cannot get below ub.
bool IntervalsPruner::subinterval_pruning(const Bound& bound, std::uint64_t ub) const {
    if (!enabled_) {
        return false;
    }
    std::uint64_t s = 0;
    if (bound.left) {
        require_candidate(*bound.left);
        if (const Result* p = result_of(*bound.left)) {
            s = p->left;
        }
    }
    if (bound.right) {
        require_candidate(*bound.right);
        if (const Result* q = result_of(*bound.right)) {
            s = saturating_add(s, q->right);
        }
    }
    return saturating_add(s, offset_) >= ub;
}

void IntervalsPruner::interval_shrinking(Bound& bound, std::uint64_t ub) const {
    if (!enabled_) {
        return;
    }
    const std::span<const std::uint64_t> s = split_indices_;
    if (zero_left_max_) {
        bound.lo = std::max(bound.lo, *zero_left_max_ + 1);
    }
    if (zero_right_min_) {
        // Nothing lies below candidate 0, and subtracting 1 here would wrap to a huge hi.
        if (*zero_right_min_ == 0) {
            bound.make_empty();
            return;
        }
        bound.hi = std::min(bound.hi, *zero_right_min_ - 1);
    }
    if (bound.hi >= s.size()) {
        if (s.empty()) {
            bound.make_empty();
            return;
        }
        bound.hi = s.size() - 1;
    }
    // From here on lo and hi are valid indices, which the lookups s[bound.lo] and s[bound.hi] rely
    // on.
    if (bound.lo >= s.size() || bound.lo > bound.hi) {
        bound.make_empty();
        return;
    }
    // Keep the candidates i whose distance in rows from an evaluated
    // neighbour is more than that neighbour's cost above ub.
    if (bound.left) {
        require_candidate(*bound.left);
        if (const Result* p = result_of(*bound.left)) {
            const std::uint64_t total = saturating_add(offset_, saturating_add(p->left, p->right));
            if (total >= ub) {
                // Moving one row across the cut lowers the total by at most 1. With total 12, ub
                // 10 and 50 rows at the left neighbour, 52 rows reach 10 at best, so the range
                // starts at 53.
                const std::uint64_t d = saturating_add(saturating_add(s[*bound.left], total - ub), 1);
                if (d > s[bound.hi]) {
                    bound.make_empty();
                    return;
                }
                bound.lo = std::max(bound.lo, lower_bound(s, bound.lo, bound.hi, d));
            }
        }
    }
    if (bound.right) {
        require_candidate(*bound.right);
        if (const Result* q = result_of(*bound.right)) {
            const std::uint64_t total = saturating_add(offset_, saturating_add(q->left, q->right));
            if (total >= ub) {
                // The mirror image: with 80 rows at the right neighbour and the same totals, the
                // last row count kept is 77. The subtraction stops at 0 instead of wrapping.
                const std::uint64_t d = common::saturating_sub(s[*bound.right], saturating_add(total - ub, 1));
                if (d < s[bound.lo]) {
                    bound.make_empty();
                    return;
                }
                // Since s[bound.lo] <= d, the search returns at least lo + 1, so taking 1 off
                // keeps hi at or above lo. The min matters when lo equals hi, as the search then
                // runs to the end of the list.
                bound.hi = std::min(bound.hi, upper_bound(s, bound.lo, bound.hi, d) - 1);
            }
        }
    }
}

// Splits [lo, hi] around t and returns the first candidate to keep on the right and the end,
// exclusive, of those to keep on the left. So hi + 1 means an empty right part and lo an empty
// left part.
std::pair<std::uint64_t, std::uint64_t> IntervalsPruner::neighbourhood_pruning(std::uint64_t excess, std::uint64_t lo,
                                                                               std::uint64_t hi,
                                                                               std::uint64_t t) const {
    if (!enabled_) {
        return {t + 1, t};
    }
    const std::uint64_t gap = saturating_add(excess, offset_);
    // Without a gap t alone is dropped.
    if (gap == 0) {
        return {t + 1, t};
    }
    require_candidate(hi);
    platform::require(lo <= t && t <= hi, "candidate outside its range");
    const std::span<const std::uint64_t> s = split_indices_;

    std::uint64_t start = t + 1;
    if (zero_left_max_ && *zero_left_max_ + 1 > start) {
        start = *zero_left_max_ + 1;
    }
    // With s[t] = 50 and a gap of 2, the right part starts at the first value of 53 or more and
    // the left part ends after the last value of 47 or less.
    const std::uint64_t v = saturating_add(saturating_add(s[t], gap), 1);
    std::uint64_t right_start = hi + 1;
    if (v <= s[hi] && start <= hi) {
        right_start = static_cast<std::uint64_t>(
            std::lower_bound(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(hi) + 1, v) -
            s.begin());
    }

    std::uint64_t end = t;
    // The end is exclusive, so the marked candidate itself is left out too.
    if (zero_right_min_ && *zero_right_min_ < end) {
        end = *zero_right_min_;
    }
    const std::uint64_t w = common::saturating_sub(s[t], saturating_add(gap, 1));
    std::uint64_t left_end = lo;
    if (w >= s[lo] && lo < end) {
        left_end = static_cast<std::uint64_t>(
            std::upper_bound(s.begin() + static_cast<std::ptrdiff_t>(lo), s.begin() + static_cast<std::ptrdiff_t>(end), w) -
            s.begin());
    }
    return {right_start, std::max(left_end, lo)};
}

namespace {

// The searched range [first, last] of lower_bound and upper_bound.
std::pair<std::uint64_t, std::uint64_t> search_range(std::span<const std::uint64_t> s, std::uint64_t lo,
                                                     std::uint64_t hi) {
    // When hi is not above lo, the search runs to the end of the list, so callers must clamp the
    // result themselves. For an empty list the subtraction wraps, and the check below rejects it
    // before any access.
    const std::uint64_t last = lo < hi ? hi : s.size() - 1;
    platform::require(!s.empty() && lo <= last && last < s.size(), "search range outside the split list");
    return {lo, last};
}

}  // namespace

// Returns an index into the whole list, not relative to lo: the first value not below the given
// one, or one past the searched range if there is none. In {3, 5, 5, 9}, searching all for 5 gives
// 1.
std::uint64_t IntervalsPruner::lower_bound(std::span<const std::uint64_t> s, std::uint64_t lo, std::uint64_t hi,
                                           std::uint64_t value) {
    const auto [first, last] = search_range(s, lo, hi);
    return static_cast<std::uint64_t>(std::lower_bound(s.begin() + static_cast<std::ptrdiff_t>(first),
                                                       s.begin() + static_cast<std::ptrdiff_t>(last) + 1, value) -
                                      s.begin());
}

// As lower_bound, but for the first value above the given one: 3 in the same example.
std::uint64_t IntervalsPruner::upper_bound(std::span<const std::uint64_t> s, std::uint64_t lo, std::uint64_t hi,
                                           std::uint64_t value) {
    const auto [first, last] = search_range(s, lo, hi);
    return static_cast<std::uint64_t>(std::upper_bound(s.begin() + static_cast<std::ptrdiff_t>(first),
                                                       s.begin() + static_cast<std::ptrdiff_t>(last) + 1, value) -
                                      s.begin());
}

}  // namespace contree::algorithms::interval_pruner
