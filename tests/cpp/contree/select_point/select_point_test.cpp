// The candidate picked from a range: the middle and the first never draw;
// "random" draws one or two words per call (one for a single candidate) and
// repeats under a seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "contree/algorithms/shared/select_point.hpp"
#include "platform/chacha12.hpp"
#include "platform/invariant.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::shared::select_point;

struct ScriptedWords {
    std::vector<std::uint32_t> words;
    std::size_t used = 0;
    std::uint32_t next_u32() { return words.at(used++); }
    std::uint64_t next_u64() {
        const std::uint64_t low = next_u32();
        return low | (std::uint64_t{next_u32()} << 32);
    }
};

TEST(SelectPoint, EachStrategyWithScriptedWords) {
    struct Case {
        SplitSelection strategy;
        std::uint64_t lo, hi;
        std::vector<std::uint32_t> words;
        std::uint64_t expected;
        std::size_t used;
    };
    const Case cases[] = {
        {SplitSelection::Mid, 3, 6, {}, 4, 0},
        {SplitSelection::Mid, 5, 5, {}, 5, 0},
        {SplitSelection::Mid, ~0ULL - 1, ~0ULL, {}, ~0ULL - 1, 0},
        {SplitSelection::First, 3, 6, {}, 3, 0},
        {SplitSelection::First, 7, 7, {}, 7, 0},
        // A single candidate still takes one draw.
        {SplitSelection::Random, 7, 7, {0xffffffffU}, 7, 1},
        // [3, 6]: four values; 0xc0000000 * 4 = 3 * 2^32 exactly.
        {SplitSelection::Random, 3, 6, {0xc0000000U}, 6, 1},
        {SplitSelection::Random, 3, 6, {0x3fffffffU}, 3, 1},
        // [0, 2]: a fraction above 2^32 - 3 takes a second word.
        {SplitSelection::Random, 0, 2, {0x55555555U, 0xffffffffU}, 1, 2},
        // hi beyond 32 bits: 64-bit draws of two words each.
        {SplitSelection::Random, 0x100000000ULL, 0x100000001ULL, {0, 0x80000000U}, 0x100000001ULL, 2},
    };
    for (const Case& c : cases) {
        ScriptedWords words{c.words};
        EXPECT_EQ(select_point(c.strategy, words, c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
        EXPECT_EQ(words.used, c.used) << c.lo << ".." << c.hi;
    }
}

TEST(SelectPoint, RandomRepeatsUnderASeedAndStaysInRange) {
    platform::ChaCha12 a = platform::ChaCha12::from_seed(12);
    platform::ChaCha12 b = platform::ChaCha12::from_seed(12);
    for (std::uint64_t i = 0; i < 500; ++i) {
        const std::uint64_t lo = i % 17;
        const std::uint64_t hi = lo + i % 5;
        const std::uint64_t x = select_point(SplitSelection::Random, a, lo, hi);
        EXPECT_EQ(x, select_point(SplitSelection::Random, b, lo, hi));
        EXPECT_GE(x, lo);
        EXPECT_LE(x, hi);
    }
}

TEST(SelectPoint, ReversedRangeIsABrokenInvariant) {
    platform::ChaCha12 rng = platform::ChaCha12::from_seed(1);
    for (const SplitSelection s : {SplitSelection::Mid, SplitSelection::First, SplitSelection::Random}) {
        EXPECT_THROW((void)select_point(s, rng, 4, 3), platform::BrokenInvariant);
    }
}

}  // namespace
