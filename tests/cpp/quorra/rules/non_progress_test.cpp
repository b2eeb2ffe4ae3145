// Relaxations that cannot raise a rule's bound open it to the rule's limit
// at once (no bound at all without a limit), and only the relaxation after
// that switches the rule off: the rule neither stays active forever nor
// ends the passes on one that its stuck bound cut. Sequences that do
// progress keep their values. One row per degenerate configuration.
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
const RuleResult kCut = RuleResult::cut(SearchStatus::BudgetExhausted);

// Activates the rule and relaxes it until it turns inactive, giving up
// after `cap` relaxations; returns `bound()` after each relaxation that
// left the rule active, that is the bound of each further pass.
template <class R, class Owner, class Bound>
std::vector<Bound> bounds_until_inactive(R& rule, Bound (Owner::*bound)() const, int cap = 200) {
    rule.activate();
    std::vector<Bound> bounds;
    for (int i = 0; i < cap && rule.is_active(); ++i) {
        rule.relax();
        if (rule.is_active()) bounds.push_back((rule.*bound)());
    }
    return bounds;
}

std::vector<std::uint64_t> powers_of_two_then(std::uint64_t last) {
    std::vector<std::uint64_t> v;
    for (int k = 0; k < 64; ++k) v.push_back(std::uint64_t{1} << k);
    v.push_back(last);
    return v;
}

TEST(NonProgress, DegenerateCountStrategiesOpenToTheLimitThenDeactivate) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<StepStrategy>()> step;
        std::uint64_t initial;
        std::uint64_t limit;
        std::vector<std::uint64_t> bounds;  // of the passes after the first
    };
    const Case cases[] = {
        {"monotonic 0", [] { return std::make_unique<Monotonic>(0); }, 3, kNoLimit, {0, kNoLimit}},
        {"monotonic 0, limit 7", [] { return std::make_unique<Monotonic>(0); }, 3, 7, {0, 7}},
        // 1 then 0: the step down opens the bound.
        {"exponential 0", [] { return std::make_unique<Exponential>(0); }, 3, kNoLimit, {1, kNoLimit}},
        {"exponential 1", [] { return std::make_unique<Exponential>(1); }, 3, kNoLimit, {1, kNoLimit}},
        {"exponential 1, limit 5", [] { return std::make_unique<Exponential>(1); }, 0, 5, {1, 5}},
        {"luby 0", [] { return std::make_unique<Luby>(0); }, 3, kNoLimit, {0, kNoLimit}},
        // Wrapped values would lower the bound.
        {"monotonic wraps", [] { return std::make_unique<Monotonic>(kHalf); }, 0, kNoLimit, {0, kHalf, kNoLimit}},
        {"exponential wraps", [] { return std::make_unique<Exponential>(2); }, 0, kNoLimit,
         powers_of_two_then(kNoLimit)},
        {"luby wraps", [] { return std::make_unique<Luby>(kHalf); }, 0, kNoLimit, {kHalf, kNoLimit}},
    };
    for (const Case& c : cases) {
        DiscrepancyRule discrepancy(c.step(), c.limit, c.initial);
        EXPECT_EQ(bounds_until_inactive(discrepancy, &CountBoundRule::current), c.bounds) << c.name;
        EXPECT_FALSE(discrepancy.is_active()) << c.name;
        EXPECT_EQ(discrepancy.current(), c.limit) << c.name;

        TopkRule topk(c.step(), c.limit, c.initial);
        EXPECT_EQ(bounds_until_inactive(topk, &CountBoundRule::current), c.bounds) << c.name;
        EXPECT_FALSE(topk.is_active()) << c.name;
        EXPECT_EQ(topk.current(), c.limit) << c.name;
    }
}

TEST(NonProgress, AnOpenedCountBoundCutsOnlyBeyondTheLimit) {
    DiscrepancyRule unlimited(std::make_unique<Monotonic>(0), kNoLimit, 0, 100, 0, RuleState::Active);
    unlimited.relax();
    NodeContext deepest;
    deepest.discrepancy = kNoLimit;
    EXPECT_EQ(unlimited.evaluate(deepest), kCut);
    unlimited.relax();
    EXPECT_EQ(unlimited.evaluate(deepest), RuleResult::pass());
    EXPECT_TRUE(unlimited.is_active());

    // With a finite limit the rule keeps cutting beyond it, also once off.
    TopkRule limited(std::make_unique<Exponential>(1), 4, 0);
    limited.activate();
    limited.relax();
    limited.relax();
    NodeContext rank;
    rank.rank = 4;
    EXPECT_EQ(limited.evaluate(rank), RuleResult::pass());
    rank.rank = 5;
    EXPECT_EQ(limited.evaluate(rank), kCut);
    limited.relax();
    ASSERT_FALSE(limited.is_active());
    EXPECT_EQ(limited.evaluate(rank), kCut);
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
        DiscrepancyRule rule(std::move(c.step), c.limit, 0);
        EXPECT_EQ(bounds_until_inactive(rule, &CountBoundRule::current), c.bounds) << c.name;
        EXPECT_FALSE(rule.is_active()) << c.name;
        EXPECT_EQ(rule.current(), c.limit) << c.name;
    }
}

TEST(NonProgress, DegenerateGainStepsOpenToTheLimitThenDeactivate) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<StepStrategy>()> step;
        double threshold, scale, limit;
        std::vector<double> thresholds;  // of the passes after the first
    };
    const auto monotonic = [](std::uint64_t base) {
        return [base] { return std::make_unique<Monotonic>(base); };
    };
    const Case cases[] = {
        {"scale 0", monotonic(1), 0.25, 0.0, 3.0, {0.0, 3.0}},
        {"negative scale", monotonic(1), 0.25, -0.5, 3.0, {-0.0, 3.0}},
        {"NaN scale", monotonic(1), 0.25, nan, 3.0, {nan, 3.0}},
        {"infinite scale", monotonic(1), 0.25, inf, 3.0, {nan, 3.0}},  // 0 * inf is NaN
        {"scale 0, no limit", monotonic(1), 0.25, 0.0, inf, {0.0, inf}},
        // A NaN limit caps nothing: the widest threshold is +infinity.
        {"scale 0, NaN limit", monotonic(1), 0.25, 0.0, nan, {0.0, inf}},
        {"scale 1", monotonic(1), 0.25, 1.0, 3.0, {0.0, 1.0, 2.0, 3.0}},
        {"exponential 1", [] { return std::make_unique<Exponential>(1); }, 0.0, 2.0, 100.0, {2.0, 100.0}},
        {"exponential 0", [] { return std::make_unique<Exponential>(0); }, 0.0, 2.0, 100.0, {2.0, 100.0}},
        {"monotonic 0", monotonic(0), 0.0, 2.0, 100.0, {0.0, 100.0}},
    };
    for (const Case& c : cases) {
        GainRule rule(c.step(), c.threshold, c.scale, c.limit);
        const std::vector<double> got = bounds_until_inactive(rule, &GainRule::threshold);
        ASSERT_EQ(got.size(), c.thresholds.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const bool same = std::isnan(c.thresholds[i]) ? std::isnan(got[i])
                                                          : got[i] == c.thresholds[i] &&
                                                                std::signbit(got[i]) == std::signbit(c.thresholds[i]);
            EXPECT_TRUE(same) << c.name << " pass " << i + 2 << ": " << got[i];
        }
        EXPECT_FALSE(rule.is_active()) << c.name;
    }
    // Opened without a limit, the rule cuts no gap; once off, it cuts nothing.
    GainRule open(std::make_unique<Monotonic>(0), 0.0, 1.0, inf, 91, 0, RuleState::Active);
    NodeContext context;
    context.gain_gap = 1e300;
    EXPECT_EQ(open.evaluate(context), kCut);
    open.relax();
    open.relax();
    EXPECT_EQ(open.threshold(), inf);
    context.gain_gap = inf;
    EXPECT_EQ(open.evaluate(context), RuleResult::pass());
    open.relax();
    ASSERT_FALSE(open.is_active());
    EXPECT_EQ(open.evaluate(context), RuleResult::pass());
}

TEST(NonProgress, StuckPurityRulesStopCuttingThenDeactivate) {
    struct Case {
        std::string name;
        double epsilon, min_purity;
        std::vector<double> bounds;  // min_purity of the passes after the first
        bool opens;                  // whether the last of those cuts nothing
    };
    const Case cases[] = {
        {"epsilon 0", 0.0, 0.5, {0.5}, true},
        {"negative epsilon", -0.1, 0.5, {0.5}, true},
        {"NaN epsilon", nan, 0.5, {0.5}, true},
        {"epsilon lost to rounding", 1e-300, 0.5, {0.5}, true},
        {"NaN min_purity", 0.1, nan, {nan}, true},
        {"min_purity -infinity", 0.1, -inf, {-inf}, true},
        {"-infinity plus infinity", inf, -inf, {-inf}, true},
        {"epsilon 0.25", 0.25, 0.5, {0.75, 1.0}, false},
        {"infinite epsilon", inf, 0.5, {1.0}, false},
    };
    NodeContext pure;
    pure.node_error = 0.0;
    pure.leaf_error = 0.0;
    pure.support = 10;
    for (const Case& c : cases) {
        PurityRule rule(c.epsilon, c.min_purity);
        rule.activate();
        std::vector<double> bounds;
        bool opened = false;
        for (int i = 0; i < 100 && rule.is_active(); ++i) {
            rule.relax();
            if (!rule.is_active()) break;
            bounds.push_back(rule.min_purity());
            opened = rule.is_open();
            // An open rule cuts no node, however pure; a bounded one at 1.0
            // still cuts the pure ones.
            EXPECT_EQ(rule.evaluate(pure), opened ? RuleResult::pass() : kCut) << c.name;
        }
        ASSERT_EQ(bounds.size(), c.bounds.size()) << c.name;
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            if (std::isnan(c.bounds[i])) {
                EXPECT_TRUE(std::isnan(bounds[i])) << c.name;
            } else {
                EXPECT_EQ(bounds[i], c.bounds[i]) << c.name;
            }
        }
        EXPECT_EQ(opened, c.opens) << c.name;
        EXPECT_FALSE(rule.is_active()) << c.name;
        EXPECT_EQ(rule.evaluate(pure), RuleResult::pass()) << c.name;
    }
}

}  // namespace
