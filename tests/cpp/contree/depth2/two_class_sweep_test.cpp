// The two-class sweep's vector forms against its plain loop on random
// packed words: every width the processor offers must give each side the
// same best score, since only one of them runs in the solver tests on a
// given machine. (The extremes themselves may differ where a form also
// looks at the empty or full lower part, which scores the side's leaf.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "contree/algorithms/depth2/two_class_sweep.hpp"

namespace {

using namespace contree::algorithms::depth2::sweeps;

struct Words {
    std::vector<std::uint16_t> narrow;
    std::vector<std::int16_t> total;
    std::vector<std::uint32_t> wide;
    std::uint32_t size_left = 0;
    // Class totals of the left and the right side.
    std::int64_t left[2] = {0, 0};
    std::int64_t right[2] = {0, 0};
};

// n points in a random root order, with random classes and rank changes,
// padded with zero words to a multiple of 16; `total` holds the node's
// (class 0 - class 1) below each point.
Words random_words(std::mt19937_64& random, std::uint64_t n, std::uint32_t cut) {
    std::vector<std::uint32_t> entries(n);
    for (std::uint64_t k = 0; k < n; ++k) {
        entries[k] = static_cast<std::uint32_t>(k);
    }
    std::shuffle(entries.begin(), entries.end(), random);
    const std::uint64_t padded = (n + 15) / 16 * 16;
    Words w;
    w.narrow.assign(padded, 0);
    w.total.assign(padded, 0);
    w.wide.assign(padded, 0);
    std::int16_t d = 0;
    const std::uint64_t tie_odds = 1 + random() % 4;
    for (std::uint64_t k = 0; k < n; ++k) {
        const bool label = random() % 3 == 0;
        const bool change = k != 0 && random() % tie_odds != 0;
        w.narrow[k] = static_cast<std::uint16_t>(entries[k] | (change ? narrow_change_bit : 0) |
                                                 (label ? narrow_class_bit : 0));
        w.wide[k] = entries[k] | (change ? change_bit : 0U) | (label ? class_bit : 0U);
        w.total[k] = d;
        d = static_cast<std::int16_t>(d + (label ? -1 : 1));
        w.size_left += entries[k] < cut ? 1U : 0U;
        ++(entries[k] < cut ? w.left : w.right)[label ? 1 : 0];
    }
    return w;
}

std::pair<std::int64_t, std::int64_t> scores(const Words& w, const Extremes& e) {
    const std::int64_t leaf_left = std::max(w.left[0], w.left[1]);
    const std::int64_t leaf_right = std::max(w.right[0], w.right[1]);
    return {two_class_best(leaf_left, w.left[0], w.left[1], e.high_left, e.low_left),
            two_class_best(leaf_right, w.right[0], w.right[1], e.high_right, e.low_right)};
}

TEST(TwoClassSweep, EveryWidthMatchesThePlainLoop) {
    std::mt19937_64 random(15);
    for (int round = 0; round < 400; ++round) {
        const std::uint64_t n = 1 + random() % (round % 10 == 0 ? 16383 : 200);
        const auto cut = static_cast<std::uint32_t>(random() % (n + 1));
        const auto m = static_cast<std::uint32_t>(1 + random() % 3);
        const Words w = random_words(random, n, cut);
        const std::uint32_t size_right = static_cast<std::uint32_t>(n) - w.size_left;
        if (w.size_left < m || size_right < m) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ", n " << n << ", cut " << cut << ", m " << m);
        const std::uint64_t padded = w.narrow.size();
        const auto plain = scores(w, two_class_extremes_plain(w.wide.data(), padded, cut, m, w.size_left, size_right));
        const auto expect_same = [&](const Extremes& e) { EXPECT_EQ(scores(w, e), plain); };
        expect_same(two_class_extremes_plain(w.narrow.data(), padded, cut, m, w.size_left, size_right));
        // The dispatching forms: the widest vector code the processor has.
        expect_same(two_class_extremes(w.wide.data(), padded, cut, m, w.size_left, size_right));
        expect_same(two_class_extremes(w.narrow.data(), w.total.data(), padded, cut, m, w.size_left, size_right));
#if defined(__SSE4_1__)
        const std::uint16_t* narrow = w.narrow.data();
        const std::int16_t* total = w.total.data();
        if (m == 1) {
            expect_same(two_class_extremes_sse<false>(w.wide.data(), padded, cut, m, w.size_left, size_right));
            expect_same(two_class_extremes_narrow<false>(narrow, total, padded, cut, m, w.size_left, size_right));
        }
        expect_same(two_class_extremes_sse<true>(w.wide.data(), padded, cut, m, w.size_left, size_right));
        expect_same(two_class_extremes_narrow<true>(narrow, total, padded, cut, m, w.size_left, size_right));
#endif
#if defined(CONTREE_AVX2_SWEEP)
        if (has_avx2()) {
            if (m == 1) {
                expect_same(
                    two_class_extremes_narrow_avx2<false>(narrow, total, padded, cut, m, w.size_left, size_right));
            }
            expect_same(two_class_extremes_narrow_avx2<true>(narrow, total, padded, cut, m, w.size_left, size_right));
            if (m == 1) {
                expect_same(two_class_extremes_avx2<false>(w.wide.data(), padded, cut, m, w.size_left, size_right));
            }
            expect_same(two_class_extremes_avx2<true>(w.wide.data(), padded, cut, m, w.size_left, size_right));
        }
#endif
    }
}

}  // namespace
