// Relaxations that cannot raise a rule's bound end the rule's relaxations
// (otherwise the search would repeat passes forever), while sequences that
// do progress keep their values. One row per degenerate configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"
#include "quorra/algorithms/optimal/rules/helpers.hpp"
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"
#include "quorra/algorithms/optimal/rules/topk_rule.hpp"

namespace {

using namespace quorra::algorithms::optimal::rules;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kNoLimit = CountBoundRule::kNoLimit;
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

// Relaxes an activated rule until it turns inactive, giving up after
// `cap` relaxations; returns how many it took (cap + 1 when it never did).
int relaxations_until_inactive(Rule& rule, int cap) {
    rule.activate();
    for (int i = 1; i <= cap; ++i) {
        rule.relax();
        if (!rule.is_active()) return i;
    }
    return cap + 1;
}

TEST(NonProgress, DegenerateCountStrategiesDeactivate) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<StepStrategy>()> step;
        std::uint64_t initial;
        int relaxations;         // until inactive
        std::uint64_t final_bound;
    };
    const Case cases[] = {
        {"monotonic 0", [] { return std::make_unique<Monotonic>(0); }, 3, 2, 0},
        // 1 then 0: the step down ends the rule at 1.
        {"exponential 0", [] { return std::make_unique<Exponential>(0); }, 3, 2, 1},
        {"exponential 1", [] { return std::make_unique<Exponential>(1); }, 3, 2, 1},
        {"luby 0", [] { return std::make_unique<Luby>(0); }, 3, 2, 0},
        // Wrapped values would lower the bound: the rule stops at the
        // largest bound it reached.
        {"monotonic wraps", [] { return std::make_unique<Monotonic>(kHalf); }, 0, 3, kHalf},
        {"exponential wraps", [] { return std::make_unique<Exponential>(2); }, 0, 65, kHalf},
        {"luby wraps", [] { return std::make_unique<Luby>(kHalf); }, 0, 2, kHalf},
    };
    for (const Case& c : cases) {
        DiscrepancyRule discrepancy(c.step(), kNoLimit, c.initial);
        EXPECT_EQ(relaxations_until_inactive(discrepancy, 200), c.relaxations) << c.name;
        EXPECT_EQ(discrepancy.current(), c.final_bound) << c.name;

        TopkRule topk(c.step(), kNoLimit, c.initial);
        EXPECT_EQ(relaxations_until_inactive(topk, 200), c.relaxations) << c.name;
        EXPECT_EQ(topk.current(), c.final_bound) << c.name;
    }
}

TEST(NonProgress, ProgressingCountStrategiesKeepTheirValues) {
    struct Case {
        std::string name;
        std::unique_ptr<StepStrategy> step;
        std::uint64_t limit;
        std::vector<std::uint64_t> bounds;  // after each relaxation while active
    };
    Case cases[] = {
        {"monotonic 1 from 0", std::make_unique<Monotonic>(1), 4, {0, 1, 2, 3, 4}},
        {"exponential 2", std::make_unique<Exponential>(2), 20, {1, 2, 4, 8, 16, 20}},
        {"luby 1", std::make_unique<Luby>(1), 6, {1, 2, 4, 5, 6}},
    };
    for (Case& c : cases) {
        DiscrepancyRule rule(std::move(c.step), c.limit, 0, 100, 0, RuleState::Active);
        std::vector<std::uint64_t> bounds;
        for (int i = 0; i < 50; ++i) {
            rule.relax();
            if (!rule.is_active()) break;
            bounds.push_back(rule.current());
        }
        EXPECT_EQ(bounds, c.bounds) << c.name;
        EXPECT_FALSE(rule.is_active()) << c.name;
        EXPECT_EQ(rule.current(), c.limit) << c.name;
    }
}

TEST(NonProgress, DegenerateGainScalesDeactivate) {
    struct Case {
        std::string name;
        double scale;
        int relaxations;
    };
    const Case cases[] = {
        {"scale 0", 0.0, 2},
        {"negative scale", -0.5, 2},
        {"NaN scale", nan, 2},
        {"infinite scale", inf, 2},  // 0 * inf is NaN: it cannot grow
        {"scale 1", 1.0, 5},         // 0, 1, 2, 3, then the limit
    };
    for (const Case& c : cases) {
        GainRule rule(std::make_unique<Monotonic>(1), 0.25, c.scale, 3.0);
        EXPECT_EQ(relaxations_until_inactive(rule, 100), c.relaxations) << c.name;
    }
    // Degenerate strategies under a working scale.
    GainRule exponential_one(std::make_unique<Exponential>(1), 0.0, 2.0, 100.0);
    EXPECT_EQ(relaxations_until_inactive(exponential_one, 100), 2);
    EXPECT_EQ(exponential_one.threshold(), 2.0);
    GainRule monotonic_zero(std::make_unique<Monotonic>(0), 0.0, 2.0, 100.0);
    EXPECT_EQ(relaxations_until_inactive(monotonic_zero, 100), 2);
    // A deactivated gain rule cuts nothing.
    NodeContext context;
    context.gain_gap = 1e300;
    EXPECT_EQ(monotonic_zero.evaluate(context), RuleResult::pass());
}

TEST(NonProgress, DegeneratePurityStepsDeactivate) {
    struct Case {
        std::string name;
        double epsilon, min_purity;
        int relaxations;
        double final_min_purity;
    };
    const Case cases[] = {
        {"epsilon 0", 0.0, 0.5, 1, 0.5},
        {"negative epsilon", -0.1, 0.5, 1, 0.5},
        {"NaN epsilon", nan, 0.5, 1, 0.5},
        {"epsilon lost to rounding", 1e-20, 0.5, 1, 0.5},
        {"NaN min_purity", 0.1, nan, 1, nan},
        {"epsilon 0.25", 0.25, 0.5, 3, 1.0},
        {"infinite epsilon", inf, 0.5, 2, 1.0},
    };
    for (const Case& c : cases) {
        PurityRule rule(c.epsilon, c.min_purity);
        EXPECT_EQ(relaxations_until_inactive(rule, 100), c.relaxations) << c.name;
        if (std::isnan(c.final_min_purity)) {
            EXPECT_TRUE(std::isnan(rule.min_purity())) << c.name;
        } else {
            EXPECT_EQ(rule.min_purity(), c.final_min_purity) << c.name;
        }
    }
}

}  // namespace
