// The values of the step strategies, including the degenerate bases and the
// wrap-around of unsigned arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/algorithms/optimal/rules/helpers.hpp"

namespace {

using namespace quorra::algorithms::optimal::rules;

// Draws consecutive values from a strategy and compares them with literal sequences or with an
// independent computation of the Luby terms. Each call to next advances the strategy, so the order
// of draws matters and each check starts from a fresh object.
std::vector<std::uint64_t> take(StepStrategy& strategy, std::size_t n) {
    std::vector<std::uint64_t> values;
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(strategy.next());
    }
    return values;
}

TEST(StepStrategy, SequencesOfEveryKind) {
    using V = std::vector<std::uint64_t>;
    struct Case {
        std::string name;
        std::unique_ptr<StepStrategy> strategy;
        V expected;
    };
    // The Luby terms 1, 1, 2, 1, 1, 2, 4 add up to 1, 2, 4, 5, 6, 8, 12, and the argument
    // multiplies these sums: with 3 they begin 3, 6, 12. Exponential(0) still starts at 1, the
    // zeroth power, before it drops to 0.
    Case cases[] = {
        {"monotonic 2", std::make_unique<Monotonic>(2), V{0, 2, 4, 6, 8}},
        {"monotonic 0", std::make_unique<Monotonic>(0), V{0, 0, 0, 0}},
        {"exponential 3", std::make_unique<Exponential>(3), V{1, 3, 9, 27, 81}},
        {"exponential 0", std::make_unique<Exponential>(0), V{1, 0, 0, 0}},
        {"exponential 1", std::make_unique<Exponential>(1), V{1, 1, 1, 1}},
        {"luby 1", std::make_unique<Luby>(1),
         V{1, 2, 4, 5, 6, 8, 12, 13, 14, 16, 17, 18, 20, 24, 32, 33}},
        {"luby 3", std::make_unique<Luby>(3), V{3, 6, 12, 15, 18, 24, 36, 39}},
        {"luby 0", std::make_unique<Luby>(0), V{0, 0, 0, 0}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(take(*c.strategy, c.expected.size()), c.expected) << c.name;
    }
}

// The running sums of the Luby sequence, checked against its closed
// definition: term i (1-based) is 2^(k-1) when i = 2^k - 1, otherwise the
// term i - 2^(k-1) + 1 where 2^(k-1) <= i < 2^k - 1.
std::uint64_t luby_term(std::uint64_t i) {
    // Needs i of at least 1, as 0 would recurse on itself forever. For i = 5, k stops at 3, where
    // full is 7, and the term is that of 5 - 4 + 1 = 2, which leads to term 1 and the value 1.
    for (std::uint64_t k = 1;; ++k) {
        const std::uint64_t full = (std::uint64_t{1} << k) - 1;
        if (i == full) return std::uint64_t{1} << (k - 1);
        if (i < full) return luby_term(i - (std::uint64_t{1} << (k - 1)) + 1);
    }
}

TEST(StepStrategy, LubyFollowsTheSequenceForLong) {
    Luby luby(5);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 1; i <= 3000; ++i) {
        sum += luby_term(i);
        // Stops at the first mismatch, since one wrong term would shift all the sums after it.
        ASSERT_EQ(luby.next(), 5 * sum) << "call " << i;
    }
}

TEST(StepStrategy, OverflowWraps) {
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    Monotonic monotonic(half);
    // Twice 2^63 is 2^64, which wraps to 0, so the multiples alternate between 0 and half.
    EXPECT_EQ(take(monotonic, 4), (std::vector<std::uint64_t>{0, half, 0, half}));

    Exponential exponential(2);
    std::vector<std::uint64_t> values = take(exponential, 66);
    EXPECT_EQ(values[63], half);
    // Doubling 2^63 wraps to 0, and further doubling can never leave 0.
    EXPECT_EQ(values[64], 0u);
    EXPECT_EQ(values[65], 0u);

    Luby luby(half);
    // The running sums 1, 2 and 4 times 2^63 wrap to half, 0 and 0.
    EXPECT_EQ(take(luby, 3), (std::vector<std::uint64_t>{half, 0, 0}));
}

}  // namespace
