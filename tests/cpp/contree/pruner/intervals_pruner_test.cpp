// The interval pruner. The property test drives it the way the interval
// searches do, on random candidate lists and random cost models that meet
// the rules' premise (each child's error monotone in the rows it gets and
// changing by at most 1 per row moved), and checks that nothing it strikes
// out could have beaten the bound in force. The tables pin each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "platform/invariant.hpp"

namespace {

using contree::algorithms::interval_pruner::Bound;
using contree::algorithms::interval_pruner::IntervalsPruner;

// A candidate i cuts at S = s[i], sending that many rows left, so both error tables are indexed by
// row count and not by candidate. The left table never falls and the right table never rises as S
// grows, and neighbouring entries differ by at most 1. The pruning rules depend on exactly these
// properties.
struct CostModel {
    std::vector<std::uint64_t> s;             // strictly increasing cuts in [1, n - 1]
    std::vector<std::uint64_t> left, right;   // errors by rows going left, 0..n
    [[nodiscard]] std::uint64_t l(std::uint64_t i) const { return left[s[i]]; }
    [[nodiscard]] std::uint64_t r(std::uint64_t i) const { return right[s[i]]; }
    [[nodiscard]] std::uint64_t cost(std::uint64_t i) const { return l(i) + r(i); }
};

// Draws 2 to 61 rows and keeps each possible cut with a probability of 1 to 100 percent, so
// candidate lists range from sparse, with wide jumps in S, to complete.
CostModel random_model(std::mt19937_64& random) {
    CostModel m;
    const std::uint64_t n = 2 + random() % 60;
    const unsigned density = 1 + random() % 100;
    for (std::uint64_t k = 1; k < n; ++k) {
        if (random() % 100 < density) {
            m.s.push_back(k);
        }
    }
    // A low density can leave no cut at all. The caller takes a remainder by the candidate count,
    // so at least one is required.
    if (m.s.empty()) {
        m.s.push_back(1 + random() % (n - 1));
    }
    // Steps of 0 or 1, with a random lean so that long flat and steep runs
    // (and zero errors at the ends) both occur.
    const unsigned lean_left = random() % 101;
    const unsigned lean_right = random() % 101;
    m.left.assign(n + 1, 0);
    for (std::uint64_t k = 1; k <= n; ++k) {
        m.left[k] = m.left[k - 1] + (random() % 100 < lean_left ? 1 : 0);
    }
    m.right.assign(n + 1, 0);
    // Runs from n - 1 down to 0, as right[n] is the fixed zero end: with every row going left, the
    // right child has none to get wrong.
    for (std::uint64_t k = n; k-- > 0;) {
        m.right[k] = m.right[k + 1] + (random() % 100 < lean_right ? 1 : 0);
    }
    return m;
}

TEST(IntervalsPruner, NothingStruckOutBeatsTheBoundInForce) {
    std::mt19937_64 random(31337);
    for (int round = 0; round < 20000; ++round) {
        const CostModel m = random_model(random);
        const std::uint64_t count = m.s.size();
        const std::uint64_t offset = random() % 4 == 0 ? random() % 4 : 0;
        const bool random_pick = random() % 2 == 0;
        // The node's record starts at some leaf error; ub may be tighter.
        std::uint64_t best = random() % 40;
        // An unlimited ub, in about a third of the rounds, leaves the record alone to drive the
        // pruning.
        const std::uint64_t ub = random() % 3 == 0 ? std::numeric_limits<std::uint64_t>::max() : random() % 40;
        // lo is a valid index and hi lies between lo and the last index, so the starting range
        // holds at least one candidate and may be only part of the list.
        const std::uint64_t lo = random() % count;
        const std::uint64_t hi = lo + random() % (count - lo);

        IntervalsPruner pruner(m.s, offset, true);
        std::vector<bool> evaluated(count, false);
        // A Bound holds the evaluated neighbours on the left and right, then the inclusive range
        // between them. The first range has no neighbours yet.
        std::deque<Bound> queue{Bound{std::nullopt, std::nullopt, lo, hi}};
        auto bound_in_force = [&] { return std::min(best, ub); };
        while (!queue.empty()) {
            Bound b = queue.front();
            queue.pop_front();
            // Read anew for each range, because best may have dropped since the range was queued.
            const std::uint64_t limit = bound_in_force();
            if (pruner.subinterval_pruning(b, limit)) {
                continue;
            }
            pruner.interval_shrinking(b, limit);
            // This must come before t is picked: for an emptied range such as lo = 1, hi = 0 the
            // unsigned width b.hi - b.lo + 1 is 0, and the remainder by it would be undefined.
            if (b.empty()) {
                continue;
            }
            ASSERT_LE(b.hi, hi);
            ASSERT_GE(b.lo, lo);
            const std::uint64_t t = random_pick ? b.lo + random() % (b.hi - b.lo + 1) : (b.lo + b.hi) / 2;
            // Both parts pushed below leave out t and do not overlap, so no candidate should come
            // up again.
            ASSERT_FALSE(evaluated[t]) << "a candidate evaluated twice";
            evaluated[t] = true;
            const std::uint64_t cost = m.cost(t);
            if (cost < best) {
                best = cost;
            }
            // Recorded before the neighbourhood rule runs, since a zero error at t can widen what
            // that rule strikes out, and the parts queued below name t as their neighbour.
            pruner.add_result(t, m.l(t), m.r(t));
            if (b.lo == b.hi) {
                continue;
            }
            // Taken again after best may have changed. A cost of 9 against a bound of 7 gives an
            // excess of 2, while a cost that sets the bound gives 0.
            const std::uint64_t now = bound_in_force();
            const std::uint64_t excess = cost > now ? cost - now : 0;
            // right_start is the first candidate kept on the right, and left_end is one past the
            // last one kept on the left. Everything from left_end to right_start - 1 is struck
            // out, t included.
            const auto [right_start, left_end] = pruner.neighbourhood_pruning(excess, b.lo, b.hi, t);
            ASSERT_LE(left_end, t);
            ASSERT_GT(right_start, t);
            if (right_start <= b.hi) {
                queue.push_back(Bound{t, b.right, right_start, b.hi});
            }
            // The strict comparison keeps the left part non-empty and also stops left_end - 1 from
            // wrapping when left_end is 0.
            if (left_end > b.lo) {
                queue.push_back(Bound{b.left, t, b.lo, left_end - 1});
            }
        }
        const std::uint64_t final_bound = bound_in_force();
        // The bound never rises, so a candidate rightly struck out against an earlier bound also
        // fails to beat the final one. Evaluated candidates need no check, as their costs are
        // already in best.
        for (std::uint64_t i = lo; i <= hi; ++i) {
            if (!evaluated[i]) {
                ASSERT_GE(m.cost(i) + offset, final_bound)
                    << "round " << round << ": candidate " << i << " of cost " << m.cost(i) << " struck out";
            }
        }
    }
}

TEST(IntervalsPruner, DisabledRecordsButNeverPrunes) {
    const std::vector<std::uint64_t> s{1, 2, 3, 4, 5};
    IntervalsPruner pruner(s, 0, false);
    pruner.add_result(2, 0, 0);
    pruner.add_result(3, 9, 9);
    // With pruning on, a bound of 0 would strike this range out at once. With it off, the range
    // survives both calls, and even an excess of 100 removes only t = 2, yet the zero errors are
    // still recorded.
    Bound b{2, 3, 0, 4};
    EXPECT_FALSE(pruner.subinterval_pruning(b, 0));
    pruner.interval_shrinking(b, 0);
    EXPECT_EQ(b, (Bound{2, 3, 0, 4}));
    EXPECT_EQ(pruner.neighbourhood_pruning(100, 0, 4, 2), std::make_pair(std::uint64_t{3}, std::uint64_t{2}));
    EXPECT_EQ(pruner.zero_left_max(), 2U);
    EXPECT_EQ(pruner.zero_right_min(), 2U);
}

TEST(IntervalsPruner, SubintervalPruningSumsTheNeighbours) {
    const std::vector<std::uint64_t> s{1, 2, 3, 4, 5, 6};
    IntervalsPruner pruner(s, 0, true);
    pruner.add_result(1, 3, 0);
    pruner.add_result(4, 0, 4);
    // Candidates 2 and 3 send more rows left than candidate 1 and fewer than candidate 4, so they
    // cost at least 3 on the left and 4 on the right. That sum of 7 prunes at a bound of 7 because
    // a tie is no improvement, but not at 8.
    const Bound b{1, 4, 2, 3};
    EXPECT_TRUE(pruner.subinterval_pruning(b, 7));
    EXPECT_FALSE(pruner.subinterval_pruning(b, 8));
    // The offset counts as cost.
    IntervalsPruner gap(s, 1, true);
    gap.add_result(1, 3, 0);
    gap.add_result(4, 0, 4);
    EXPECT_TRUE(gap.subinterval_pruning(b, 8));
    // Neighbours without results contribute nothing.
    EXPECT_FALSE(pruner.subinterval_pruning(Bound{0, 5, 1, 4}, 1));
    EXPECT_TRUE(pruner.subinterval_pruning(Bound{0, 5, 1, 4}, 0));
    // Saturating sums.
    IntervalsPruner big(s, std::numeric_limits<std::uint64_t>::max(), true);
    // A wrapping sum of the two maxima would come to one less than the maximum and miss the bound.
    big.add_result(1, std::numeric_limits<std::uint64_t>::max(), 1);
    EXPECT_TRUE(big.subinterval_pruning(Bound{1, std::nullopt, 2, 3}, std::numeric_limits<std::uint64_t>::max()));
}

TEST(IntervalsPruner, ZeroErrorsBoundLaterShrinking) {
    const std::vector<std::uint64_t> s{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    IntervalsPruner left_zero(s, 0, true);
    // With no left error at 5, candidates 0 to 4 have none either, and their right errors are at
    // least as large as its 3. None can beat candidate 5, so the range starts at 6.
    left_zero.add_result(5, 0, 3);
    Bound b{std::nullopt, std::nullopt, 0, 9};
    left_zero.interval_shrinking(b, 100);
    EXPECT_EQ(b.lo, 6U);
    EXPECT_EQ(b.hi, 9U);

    IntervalsPruner right_zero(s, 0, true);
    // The mirror case: from candidate 2 on the right error stays 0 and the left error is at least
    // 3, so only candidates before 2 remain.
    right_zero.add_result(2, 3, 0);
    Bound before{std::nullopt, std::nullopt, 0, 9};
    right_zero.interval_shrinking(before, 100);
    EXPECT_EQ(before.lo, 0U);
    EXPECT_EQ(before.hi, 1U);
    // This range lies wholly in the struck-out part. The result is the fixed empty form lo = 1, hi
    // = 0, with the neighbours left as they were.
    Bound beyond{std::nullopt, std::nullopt, 2, 9};
    right_zero.interval_shrinking(beyond, 100);
    EXPECT_TRUE(beyond.empty());
    EXPECT_EQ(beyond, (Bound{std::nullopt, std::nullopt, 1, 0}));

    IntervalsPruner at_zero(s, 0, true);
    // Nothing lies before candidate 0, so hi cannot simply become one less than it. The range has
    // to come back empty instead of wrapping.
    at_zero.add_result(0, 1, 0);
    Bound any{std::nullopt, std::nullopt, 0, 9};
    at_zero.interval_shrinking(any, 100);
    EXPECT_TRUE(any.empty());
}

// Moving k rows lowers the total by at most k, since one child's error falls by no more than k
// while the other's does not fall. To get from T = 9 below 7 takes at least 3 rows, which gives 20
// - 3 = 17 on one side and 10 + 3 = 13 on the other.
TEST(IntervalsPruner, NeighbourRulesKeepWhatCanStillBeatTheBound) {
    // Right neighbour q with S[q] = 20 and T = 9, ub 7: d = 17.
    const std::vector<std::uint64_t> s{5, 10, 12, 15, 17, 19, 20};
    IntervalsPruner right(s, 0, true);
    right.add_result(6, 4, 5);
    Bound b{std::nullopt, 6, 0, 5};
    right.interval_shrinking(b, 7);
    EXPECT_EQ(b.lo, 0U);
    EXPECT_EQ(b.hi, 4U);  // S = 17, not 19

    // Left neighbour p with S[p] = 10 and T = 9, ub 7: d = 13.
    IntervalsPruner left(s, 0, true);
    left.add_result(1, 4, 5);
    Bound c{1, std::nullopt, 2, 6};
    left.interval_shrinking(c, 7);
    EXPECT_EQ(c.lo, 3U);  // first S >= 13
    EXPECT_EQ(c.hi, 6U);

    // d beyond the range's last S empties it.
    IntervalsPruner far(s, 0, true);
    // T = 40 against a bound of 1 asks for at least 40 more rows, so S would have to reach 45.
    far.add_result(0, 20, 20);
    Bound e{0, std::nullopt, 1, 3};
    far.interval_shrinking(e, 1);
    EXPECT_TRUE(e.empty());

    // A cost below ub changes nothing.
    IntervalsPruner cheap(s, 0, true);
    // T = 2 is already below 7, so there is no excess to turn into a distance, and an unsigned T -
    // ub would wrap.
    cheap.add_result(1, 1, 1);
    Bound f{1, std::nullopt, 2, 6};
    cheap.interval_shrinking(f, 7);
    EXPECT_EQ(f, (Bound{1, std::nullopt, 2, 6}));
}

TEST(IntervalsPruner, ShrinkingClipsHiBeforeTheNeighbourRules) {
    const std::vector<std::uint64_t> s{2, 4, 6};
    IntervalsPruner pruner(s, 0, true);
    pruner.add_result(0, 2, 2);
    // hi = 50 lies far past the last index 2, so it has to be clipped before S is read at the end
    // of the range.
    Bound b{0, std::nullopt, 1, 50};
    pruner.interval_shrinking(b, 3);  // d = 2 + 1 + 1 = 4 <= S[2]
    EXPECT_EQ(b.lo, 1U);
    EXPECT_EQ(b.hi, 2U);
    // With no candidates there is no last index to clip to, and the range must still come out
    // empty.
    const std::vector<std::uint64_t> none;
    IntervalsPruner empty(none, 0, true);
    Bound c{std::nullopt, std::nullopt, 0, 5};
    empty.interval_shrinking(c, 3);
    EXPECT_TRUE(c.empty());
    Bound past{std::nullopt, std::nullopt, 3, 9};
    pruner.interval_shrinking(past, 100);
    EXPECT_TRUE(past.empty());
}

// The gap is excess plus offset, and candidates whose S lies within it of S[t] are struck out. For
// t = 2 and gap 1, S = 3 removes S = 2 to 4, which are candidates 1 to 3, hence right_start 4 and
// left_end 1. An emptied side shows as right_start = hi + 1 or left_end = lo. The saturating case
// would wrap to gap 0 and strike out only t.
TEST(IntervalsPruner, NeighbourhoodPruningTable) {
    const std::vector<std::uint64_t> s{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        std::uint64_t excess, offset, lo, hi, t;
        std::optional<std::uint64_t> zero_left, zero_right;  // candidates with a zero error
        std::uint64_t right_start, left_end;
    };
    const std::vector<Case> cases = {
        {"gap 0 strikes only t", 0, 0, 0, 5, 3, {}, {}, 4, 3},
        {"t at lo", 0, 0, 0, 5, 0, {}, {}, 1, 0},
        {"gap 1 around S = 3", 1, 0, 0, 5, 2, {}, {}, 4, 1},
        {"offset is gap", 0, 1, 0, 5, 2, {}, {}, 4, 1},
        {"everything left within gap", 2, 0, 0, 5, 2, {}, {}, 5, 0},
        {"right side past hi", 10, 0, 1, 4, 2, {}, {}, 5, 1},
        {"zero left error widens right", 1, 0, 0, 5, 1, 4, {}, 5, 0},
        {"zero right error widens left", 1, 0, 0, 5, 4, {}, 1, 6, 1},
        {"saturating gap", std::numeric_limits<std::uint64_t>::max(), 1, 0, 5, 3, {}, {}, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntervalsPruner pruner(s, c.offset, true);
        // The other error is 5, so just one zero limit is set. A zero left error at 4 rules out
        // everything up to 4, which moves right_start from 3 to 5 when t = 1.
        if (c.zero_left) {
            pruner.add_result(*c.zero_left, 0, 5);
        }
        if (c.zero_right) {
            pruner.add_result(*c.zero_right, 5, 0);
        }
        const auto [right_start, left_end] = pruner.neighbourhood_pruning(c.excess, c.lo, c.hi, c.t);
        EXPECT_EQ(right_start, c.right_start);
        EXPECT_EQ(left_end, c.left_end);
    }
}

// lower_bound finds the first index with S at or above the value, upper_bound the first strictly
// above it. The limits are inclusive, and the result is one past hi when nothing in the range
// fits.
TEST(IntervalsPruner, BinarySearchesAndTheirRanges) {
    const std::vector<std::uint64_t> s{2, 4, 6, 8};
    EXPECT_EQ(IntervalsPruner::lower_bound(s, 0, 3, 4), 1U);
    EXPECT_EQ(IntervalsPruner::upper_bound(s, 0, 3, 4), 2U);
    EXPECT_EQ(IntervalsPruner::lower_bound(s, 0, 1, 7), 2U);  // one past [0, 1]
    // Confined to index 1 this would return 2. Searching on to the end finds S = 8 at index 3, and
    // a range with lo above hi is treated the same way below.
    EXPECT_EQ(IntervalsPruner::lower_bound(s, 1, 1, 7), 3U);  // lo == hi searches to the end
    EXPECT_EQ(IntervalsPruner::upper_bound(s, 2, 0, 100), 4U);
    // Index 4 is one past the last candidate and is refused, both as a limit here and as a
    // candidate in add_result.
    EXPECT_THROW((void)IntervalsPruner::lower_bound(s, 0, 4, 1), platform::BrokenInvariant);
    EXPECT_THROW((void)IntervalsPruner::upper_bound(s, 4, 4, 1), platform::BrokenInvariant);
    IntervalsPruner pruner(s, 0, true);
    EXPECT_THROW(pruner.add_result(4, 0, 0), platform::BrokenInvariant);
}

TEST(IntervalsPruner, LastRecordingWins) {
    const std::vector<std::uint64_t> s{1, 2, 3, 4};
    IntervalsPruner pruner(s, 0, true);
    pruner.add_result(1, 5, 5);
    // Had the first left error of 5 survived, the range would also be pruned at a bound of 1. An
    // absent error is not a known zero, so it sets no zero limit for later shrinking.
    pruner.add_result(1, std::nullopt, 1);  // absent left counts as 0 in sums only
    EXPECT_FALSE(pruner.zero_left_max());
    EXPECT_TRUE(pruner.subinterval_pruning(Bound{1, std::nullopt, 2, 3}, 0));
    EXPECT_FALSE(pruner.subinterval_pruning(Bound{1, std::nullopt, 2, 3}, 1));
}

}  // namespace
