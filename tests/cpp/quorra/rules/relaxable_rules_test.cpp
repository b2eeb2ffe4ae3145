// The relaxable rules at their boundaries: strict and non-strict cuts, NaN
// operands, states, and the bound sequences their relaxations produce.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/clock.hpp"
#include "quorra/algorithms/optimal/rules/common.hpp"
#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"
#include "quorra/algorithms/optimal/rules/helpers.hpp"
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"
#include "quorra/algorithms/optimal/rules/topk_rule.hpp"

namespace {

using namespace quorra::algorithms::optimal::rules;

// Drives the rules through activate, relax and evaluate, and compares bound, state and verdict
// with literal values. Once inactive, the discrepancy and top-k rules go on cutting at their
// bound, while the gain, purity and time limit rules let nodes pass. Relaxing an active count or
// gain rule takes the next value of its step strategy, capped at the limit; a relaxation that
// already finds the bound at the limit deactivates the rule instead. The time limit tests move the
// start instant into the past or future, so they never have to sleep.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The verdict expected of these rules when they stop a node; only the hard time limit reports
// another status, SearchStatus::TimeLimit.
const RuleResult kCut = RuleResult::cut(SearchStatus::BudgetExhausted);

// A strategy that counts how often it is asked.
class CountingStep final : public StepStrategy {
public:
    // The counter belongs to the test because the strategy itself is moved into the rule. It is
    // held as a raw pointer, so it must outlive the rule.
    CountingStep(std::uint64_t value, int* calls) : value_(value), calls_(calls) {}
    std::uint64_t next() override {
        ++*calls_;
        return value_;
    }

private:
    std::uint64_t value_;
    int* calls_;
};

// Sets only the field the rule under test reads; the rest of the context keeps its defaults. The
// two helpers below do the same for their fields.
NodeContext discrepancy(std::uint64_t d) {
    NodeContext c;
    c.discrepancy = d;
    return c;
}
NodeContext rank(std::uint64_t r) {
    NodeContext c;
    c.rank = r;
    return c;
}
NodeContext gap(double g) {
    NodeContext c;
    c.gain_gap = g;
    return c;
}

TEST(DiscrepancyRule, BuiltAsTabledAndCutsStrictlyAbove) {
    // The arguments are the step strategy, the limit and the initial bound. Priority, delay, state
    // and relaxability are left to their defaults, which the next lines pin down.
    DiscrepancyRule rule(std::make_unique<Monotonic>(1), CountBoundRule::kNoLimit, 3);
    EXPECT_EQ(rule.priority(), 100);
    EXPECT_EQ(rule.state(), RuleState::Inactive);
    EXPECT_TRUE(rule.is_relaxable());
    EXPECT_EQ(rule.delay(), 0);
    EXPECT_EQ(rule.description(), "Discrepancy rule");
    // Inactive, it still cuts at its bound.
    EXPECT_EQ(rule.evaluate(discrepancy(3)), RuleResult::pass());
    // The cut is strict: with a bound of 3, a discrepancy of 3 passes and 4 is the first to be
    // cut.
    EXPECT_EQ(rule.evaluate(discrepancy(4)), kCut);
    rule.activate();
    EXPECT_EQ(rule.evaluate(discrepancy(0)), RuleResult::pass());
    EXPECT_EQ(rule.evaluate(discrepancy(4)), kCut);
}

TEST(DiscrepancyRule, BoundsStepToTheLimitThenDeactivate) {
    DiscrepancyRule rule(std::make_unique<Monotonic>(2), 5, 2);
    // Relaxing an inactive rule does nothing.
    rule.relax();
    // Still the initial value: had the strategy been asked, the bound would now be 0, its first
    // step.
    EXPECT_EQ(rule.current(), 2u);
    rule.activate();
    std::vector<std::uint64_t> bounds;
    // The size check ends the loop even if the rule never deactivates, so a failure shows as a
    // wrong sequence and not as a hang.
    while (rule.is_active() && bounds.size() < 10) {
        rule.relax();
        bounds.push_back(rule.current());
    }
    // The steps are 0, 2, 4 and 6. The first lowers the bound from 2 to 0, and 6 is capped to 5.
    // The fifth relaxation finds the bound at the limit and only deactivates, so 5 is recorded
    // twice.
    EXPECT_EQ(bounds, (std::vector<std::uint64_t>{0, 2, 4, 5, 5}));
    EXPECT_FALSE(rule.is_active());
    rule.relax();
    EXPECT_EQ(rule.current(), 5u);
    EXPECT_EQ(rule.evaluate(discrepancy(6)), kCut);
}

TEST(DiscrepancyRule, AtItsLimitDeactivatesWithoutStepping) {
    int calls = 0;
    // Bound and limit are both 4. The strategy would answer 100, so either the counter or the
    // bound would betray a step being taken.
    DiscrepancyRule rule(std::make_unique<CountingStep>(100, &calls), 4, 4, 100, 0,
                         RuleState::Active);
    rule.relax();
    EXPECT_FALSE(rule.is_active());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rule.current(), 4u);
}

TEST(DiscrepancyRule, AStepPastTheLimitIsCapped) {
    int calls = 0;
    DiscrepancyRule rule(std::make_unique<CountingStep>(100, &calls), 7, 0, 100, 0,
                         RuleState::Active);
    rule.relax();
    // The step of 100 is cut down to the limit of 7. Reaching the limit does not deactivate by
    // itself; that is left to the next relaxation.
    EXPECT_EQ(rule.current(), 7u);
    EXPECT_TRUE(rule.is_active());
    // A limit lowered from outside takes effect at the next relaxation.
    rule.set_limit(3);
    rule.relax();
    EXPECT_FALSE(rule.is_active());
    // Still the one call from the first relaxation: the bound of 7 lies above the new limit of 3,
    // so the rule stopped without asking for a step.
    EXPECT_EQ(calls, 1);
}

TEST(DiscrepancyRule, ProgressingSequencesStartingAtTheInitialValueGoOn) {
    // The first step replacing the initial value by an equal one is not a
    // lack of progress.
    DiscrepancyRule rule(std::make_unique<Monotonic>(1), CountBoundRule::kNoLimit, 0, 100, 0,
                         RuleState::Active);
    // Round 0 replaces the initial 0 by the first step, also 0, and must leave the rule active.
    // After that the bound grows by one per round.
    for (std::uint64_t expected = 0; expected < 50; ++expected) {
        rule.relax();
        ASSERT_TRUE(rule.is_active());
        ASSERT_EQ(rule.current(), expected);
    }
}

TEST(DiscrepancyRule, NonRelaxableRuleKeepsSteppingAndStaysActive) {
    // The bound sits at its limit and the steps never grow, which would deactivate a relaxable
    // rule. The final false makes the rule non-relaxable, and that alone keeps it active.
    DiscrepancyRule rule(std::make_unique<Monotonic>(0), 0, 0, 100, 0, RuleState::Active, false);
    for (int i = 0; i < 5; ++i) rule.relax();
    EXPECT_TRUE(rule.is_active());
    EXPECT_EQ(rule.current(), 0u);
}

TEST(TopkRule, BuiltActiveAndCutsRanksAboveTheBound) {
    TopkRule rule(std::make_unique<Exponential>(2), CountBoundRule::kNoLimit, 0);
    EXPECT_EQ(rule.priority(), 90);
    EXPECT_TRUE(rule.is_active());
    EXPECT_EQ(rule.description(), "TopK rule");
    EXPECT_EQ(rule.evaluate(rank(0)), RuleResult::pass());
    EXPECT_EQ(rule.evaluate(rank(1)), kCut);
    rule.relax();
    rule.relax();
    // Exponential(2) yields 1 and then 2, so two relaxations bring the bound from 0 to 2.
    EXPECT_EQ(rule.current(), 2u);
    EXPECT_EQ(rule.evaluate(rank(2)), RuleResult::pass());
    EXPECT_EQ(rule.evaluate(rank(3)), kCut);
    rule.deactivate();
    // Deactivation does not lift the bound: rank 3 is cut as before, unlike with the gain rule
    // below.
    EXPECT_EQ(rule.evaluate(rank(3)), kCut);
}

TEST(GainRule, BuiltAsTabledAndCutsOnlyWhileActive) {
    // After the strategy come the threshold 0.5, the scale 0.1 and the limit 2.0.
    GainRule rule(std::make_unique<Monotonic>(1), 0.5, 0.1, 2.0);
    EXPECT_EQ(rule.priority(), 91);
    EXPECT_EQ(rule.state(), RuleState::Inactive);
    EXPECT_EQ(rule.description(), "Gain rule");
    EXPECT_EQ(rule.evaluate(gap(10.0)), RuleResult::pass());
    rule.activate();
    EXPECT_EQ(rule.evaluate(gap(0.5)), RuleResult::pass());
    // The smallest double above 0.5 is already cut, while 0.5 itself passes, so the comparison is
    // strict and has no tolerance.
    EXPECT_EQ(rule.evaluate(gap(std::nextafter(0.5, 1.0))), kCut);
    EXPECT_EQ(rule.evaluate(gap(inf)), kCut);
    // A comparison with NaN is false, so an unknown gap never cuts a node.
    EXPECT_EQ(rule.evaluate(gap(nan)), RuleResult::pass());
}

TEST(GainRule, ThresholdsAreScaledStepsCappedAtTheLimit) {
    GainRule rule(std::make_unique<Monotonic>(2), 0.7, 0.25, 1.2, 91, 0, RuleState::Active);
    std::vector<double> thresholds;
    while (rule.is_active() && thresholds.size() < 10) {
        rule.relax();
        thresholds.push_back(rule.threshold());
    }
    // Steps 0, 2, 4 and 6 times 0.25 give 0, 0.5, 1.0 and 1.5, the last capped to 1.2; the fifth
    // relaxation only deactivates. Exact equality holds because multiples of 0.25 are exact in
    // binary and 1.2 is the limit's own value.
    EXPECT_EQ(thresholds, (std::vector<double>{0.0, 0.5, 1.0, 1.2, 1.2}));
    EXPECT_FALSE(rule.is_active());
}

TEST(GainRule, AboveItsLimitTheFirstRelaxationDeactivates) {
    int calls = 0;
    GainRule rule(std::make_unique<CountingStep>(1, &calls), 3.0, 1.0, 2.0, 91, 0,
                  RuleState::Active);
    rule.relax();
    EXPECT_FALSE(rule.is_active());
    EXPECT_EQ(calls, 0);
    // The threshold is not pulled down to the limit of 2.0; the rule stops with the value it had.
    EXPECT_EQ(rule.threshold(), 3.0);
}

TEST(GainRule, ANaNLimitNeverCaps) {
    GainRule rule(std::make_unique<Monotonic>(1), 0.0, 1.0, nan, 91, 0, RuleState::Active);
    for (int i = 0; i < 5; ++i) rule.relax();
    // Both the cap and the test for having reached the limit compare false against NaN, so the
    // fifth step, 4, is taken in full and the rule stays active.
    EXPECT_EQ(rule.threshold(), 4.0);
    EXPECT_TRUE(rule.is_active());
}

TEST(GainRule, TheScaleSetFromOutsideAppliesToLaterSteps) {
    GainRule rule(std::make_unique<Monotonic>(1), 0.0, 1.0, 100.0, 91, 0, RuleState::Active);
    rule.set_scale(0.5);
    rule.relax();
    rule.relax();
    rule.relax();
    EXPECT_EQ(rule.scale(), 0.5);
    // The third step is 2, and 2 times 0.5 is 1.0. With the scale given at construction it would
    // be 2.0.
    EXPECT_EQ(rule.threshold(), 1.0);
}

TEST(PurityRule, RelaxesByEpsilonToOneThenDeactivates) {
    // The first argument is the epsilon added by a relaxation, the second the minimum purity to
    // start from.
    PurityRule rule(0.1, 0.95);
    EXPECT_EQ(rule.priority(), 90);
    EXPECT_EQ(rule.state(), RuleState::Inactive);
    EXPECT_EQ(rule.description(), "Purity rule");
    rule.activate();
    EXPECT_EQ(rule.min_purity(), 0.95);
    rule.relax();
    // 0.95 plus 0.1 would be 1.05, but purity cannot exceed 1, so the minimum is capped there. The
    // rule stays active for one more round at 1.0.
    EXPECT_EQ(rule.min_purity(), 1.0);
    EXPECT_TRUE(rule.is_active());
    rule.relax();
    EXPECT_FALSE(rule.is_active());
    EXPECT_EQ(rule.min_purity(), 1.0);
}

TEST(PurityRule, CutsNodesWhosePurityReachesTheMinimum) {
    PurityRule rule(0.1, 0.95, 90, RuleState::Active);
    struct Case {
        double node_error, leaf_error;
        std::uint64_t support;
        bool cut;
    };
    // Purity is 1 minus the smaller error divided by the support: an error of 0.5 over 10 gives
    // 0.95, which meets the minimum and is cut, since this comparison is not strict. Two infinite
    // errors give minus infinity and pass, and 0 / 0 is NaN, which passes as well.
    const Case cases[] = {
        {0.5, 1.0, 10, true},   // purity 0.95 exactly
        {1.0, 0.5, 10, true},   // the smaller error counts
        {1.0, 2.0, 10, false},  // 0.9
        {nan, 0.5, 10, true},   // a NaN error is ignored
        {0.5, nan, 10, true},
        {nan, nan, 10, false},  // NaN purity passes
        {inf, inf, 10, false},
        {0.0, inf, 0, false},   // 0 / 0
        {inf, 0.0, 1, true},
    };
    for (const Case& c : cases) {
        NodeContext context;
        context.node_error = c.node_error;
        context.leaf_error = c.leaf_error;
        context.support = c.support;
        EXPECT_EQ(rule.evaluate(context), c.cut ? kCut : RuleResult::pass())
            << c.node_error << " " << c.leaf_error << " " << c.support;
    }
}

TEST(PurityRule, InactiveRulePasses) {
    // Built inactive, and again after its last relaxation: a pure node is
    // no longer cut once the rule is done.
    PurityRule rule(0.5, 0.9);
    // No error on ten rows is purity 1, which reaches any minimum the rule can have, so only the
    // state decides the verdicts below.
    NodeContext pure;
    pure.node_error = 0.0;
    pure.leaf_error = 0.0;
    pure.support = 10;
    EXPECT_EQ(rule.evaluate(pure), RuleResult::pass());
    rule.activate();
    EXPECT_EQ(rule.evaluate(pure), kCut);
    rule.relax();
    // The first relaxation caps 0.9 plus 0.5 at 1.0; this second one finds the minimum at 1.0 and
    // deactivates.
    rule.relax();
    ASSERT_FALSE(rule.is_active());
    EXPECT_EQ(rule.evaluate(pure), RuleResult::pass());
}

TEST(TimeLimitRule, RestartRuleCutsAsBudgetAndRestartsOnRelax) {
    using namespace std::chrono_literals;
    // A start ten seconds back makes a limit of five seconds spent at once.
    const platform::Instant past = platform::now() - 10s;
    TimeLimitRule rule(past, 5.0, true);
    EXPECT_EQ(rule.priority(), 100);
    EXPECT_EQ(rule.description(), "Time limit rule");
    EXPECT_EQ(rule.delay(), 0);
    EXPECT_EQ(rule.evaluate(NodeContext{}), RuleResult::pass());  // inactive
    rule.activate();
    EXPECT_GT(rule.start(), past);  // activation restarts the clock
    EXPECT_EQ(rule.evaluate(NodeContext{}), RuleResult::pass());

    // Built active, the rule keeps the start it was given; only a call to activate would have
    // restarted the clock.
    TimeLimitRule spent(past, 5.0, true, RuleState::Active);
    EXPECT_EQ(spent.evaluate(NodeContext{}), kCut);
    spent.relax();
    EXPECT_TRUE(spent.is_active());
    EXPECT_EQ(spent.evaluate(NodeContext{}), RuleResult::pass());
    // Relaxation restarts the clock whatever the state, and never deactivates.
    TimeLimitRule inactive(past, 5.0, true);
    inactive.relax();
    EXPECT_GT(inactive.start(), past);
    EXPECT_FALSE(inactive.is_active());
}

TEST(TimeLimitRule, HardLimitCutsAsTimeLimitAndIgnoresRelax) {
    using namespace std::chrono_literals;
    const platform::Instant past = platform::now() - 10s;
    // The false makes this a hard limit: it is not relaxable and stops with TimeLimit instead of
    // BudgetExhausted. At least ten seconds have elapsed, which is enough for a limit of 10.0.
    TimeLimitRule rule(past, 10.0, false, RuleState::Active);
    EXPECT_FALSE(rule.is_relaxable());
    EXPECT_TRUE(rule.limit_reached());
    EXPECT_EQ(rule.evaluate(NodeContext{}), RuleResult::cut(SearchStatus::TimeLimit));
    rule.relax();
    EXPECT_EQ(rule.start(), past);
    EXPECT_EQ(rule.evaluate(NodeContext{}), RuleResult::cut(SearchStatus::TimeLimit));
    rule.reset();
    // Unlike relax, an explicit reset restarts the clock of a hard limit too.
    EXPECT_GT(rule.start(), past);
    rule.deactivate();
    EXPECT_FALSE(rule.limit_reached());
}

TEST(TimeLimitRule, LimitsThatNeverCutAndAStartInTheFuture) {
    using namespace std::chrono_literals;
    const platform::Instant past = platform::now() - 1000s;
    // No elapsed time reaches infinity, and the comparison with the NaN limit below is false, so
    // neither limit cuts even after 1000 seconds.
    EXPECT_EQ(TimeLimitRule(past, inf, false, RuleState::Active).evaluate(NodeContext{}),
              RuleResult::pass());
    EXPECT_EQ(TimeLimitRule(past, nan, false, RuleState::Active).evaluate(NodeContext{}),
              RuleResult::pass());
    EXPECT_EQ(TimeLimitRule(past, 0.0, false, RuleState::Active).evaluate(NodeContext{}),
              RuleResult::cut(SearchStatus::TimeLimit));

    const platform::Instant future = platform::now() + 1000s;
    const TimeLimitRule early(future, 1e-9, false, RuleState::Active);
    // A start in the future counts as zero seconds elapsed, not as a negative time, so even a
    // limit of 1e-9 is not reached.
    EXPECT_EQ(early.elapsed_seconds(), 0.0);
    EXPECT_EQ(early.evaluate(NodeContext{}), RuleResult::pass());
    // Zero seconds elapsed already reach a zero limit.
    EXPECT_EQ(TimeLimitRule(future, 0.0, false, RuleState::Active).evaluate(NodeContext{}),
              RuleResult::cut(SearchStatus::TimeLimit));
}

TEST(RelaxableRules, KindQueryFindsTheConcreteRule) {
    std::unique_ptr<Rule> rule =
        std::make_unique<GainRule>(std::make_unique<Luby>(1), 0.0, 1.0, 1.0);
    EXPECT_EQ(rule->as_any<DiscrepancyRule>(), nullptr);
    ASSERT_NE(rule->as_any_mut<GainRule>(), nullptr);
    // The pointer leads to the rule itself and not to a copy, so the new scale is visible through
    // the const query on the next line.
    rule->as_any_mut<GainRule>()->set_scale(3.0);
    EXPECT_EQ(rule->as_any<GainRule>()->scale(), 3.0);
    std::unique_ptr<Rule> topk =
        std::make_unique<TopkRule>(std::make_unique<Luby>(1), 1, 0);
    // The top-k rule is built from the same kind of arguments as the discrepancy rule, yet the
    // query must keep the two kinds apart.
    EXPECT_EQ(topk->as_any<DiscrepancyRule>(), nullptr);
}

}  // namespace
