// The fixed rules at their boundaries: which contexts they stop, with which
// result shape, and the approximate-zero decisions over bit patterns
// (negative NaNs included, which must stay free of undefined behaviour).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "quorra/approx_zero_cases.hpp"
#include "quorra/algorithms/optimal/rules/common.hpp"
#include "quorra/algorithms/optimal/rules/core.hpp"

namespace {

using namespace quorra::algorithms::optimal::rules;
using quorra_test::zero_cases;
using quorra_test::ZeroCase;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(UsableNodeRule, ReusesOnlyFiniteResults) {
    const UsableNodeRule rule;
    struct Case {
        double node_error, node_upper_bound;
        bool reuse;
    };
    // Both values have to be finite for a reuse: 3.0 with 4.0 is reused, but 3.0 with an infinite
    // or NaN upper bound passes, and so does a non-finite error with bound 4.0. The 0.0, 0.0 row
    // shows that zero counts as a usable result.
    const Case cases[] = {
        {3.0, 4.0, true}, {0.0, 0.0, true},   {inf, 4.0, false}, {3.0, inf, false},
        {nan, 4.0, false}, {3.0, nan, false}, {-inf, 4.0, false},
    };
    for (const Case& c : cases) {
        NodeContext context;
        context.node_error = c.node_error;
        context.node_upper_bound = c.node_upper_bound;
        EXPECT_EQ(rule.evaluate(context), c.reuse ? RuleResult::reuse() : RuleResult::pass())
            << c.node_error << " " << c.node_upper_bound;
    }
}

// Bounds that an active lower-bound rule prunes (met, crossed, infinite or
// an approximately zero upper bound) and one that it lets through.
struct Bounds {
    double lb, ub;
};
// Only the last pair, 4.0 below 5.0, would pass an active rule too. The pairs -inf, 0.0 and nan,
// 5e-324 never satisfy lb >= ub, so they depend on the approximately zero upper bound alone.
const Bounds inactive_bounds[] = {
    {10.0, 0.0}, {6.0, 5.0}, {5.0, 5.0}, {inf, inf}, {-inf, 0.0}, {nan, 5e-324}, {4.0, 5.0},
};

// Shared by the test of a fresh rule and the one that deactivates a used rule, so both inactive
// states are held to the same behaviour.
void expect_passes_every_context(const LowerBoundRule& rule) {
    EXPECT_EQ(rule.state(), RuleState::Inactive);
    for (const Bounds& b : inactive_bounds) {
        NodeContext context;
        context.lb = b.lb;
        context.ub = b.ub;
        EXPECT_EQ(rule.evaluate(context), RuleResult::pass()) << b.lb << " " << b.ub;
    }
}

TEST(LowerBoundRule, InactiveNeverStops) {
    const LowerBoundRule rule;
    expect_passes_every_context(rule);
}

TEST(LowerBoundRule, PrunesWhenTheBoundsMeet) {
    LowerBoundRule rule;
    rule.activate();
    struct Case {
        double lb, ub;
        bool prune;
    };
    // The expected outcome is lb >= ub, equality included: 5.0 against 5.0 prunes, 4.0 against 5.0
    // does not. Two infinities are equal and prune, while a NaN on either side makes the
    // comparison false and passes.
    const Case cases[] = {
        {5.0, 5.0, true},   {6.0, 5.0, true}, {4.0, 5.0, false}, {nan, 5.0, false},
        {4.0, nan, false},  {inf, inf, true}, {4.0, inf, false},
    };
    for (const Case& c : cases) {
        NodeContext context;
        context.lb = c.lb;
        context.ub = c.ub;
        EXPECT_EQ(rule.evaluate(context), c.prune ? RuleResult::prune() : RuleResult::pass())
            << c.lb << " " << c.ub;
    }
    // Switching the rule off has to bring back the full pass-through, even for bounds it would
    // have pruned a moment ago.
    rule.deactivate();
    expect_passes_every_context(rule);
}

TEST(LowerBoundRule, PrunesAnApproximatelyZeroUpperBoundWhateverTheLowerBound) {
    LowerBoundRule rule;
    rule.activate();
    for (const ZeroCase& c : zero_cases()) {
        // With a NaN lower bound the comparison can never hold, so a prune there comes only from
        // the upper bound being approximately zero.
        for (double lb : {-inf, -1.0, nan}) {
            NodeContext context;
            context.lb = lb;
            context.ub = c.value;
            // A case that is not approximately zero can still prune the ordinary way: a value of
            // -2.0, say, is met by the lower bound -1.0. Without this term such negative values
            // would be expected to pass.
            const bool meets = lb >= c.value;
            EXPECT_EQ(rule.evaluate(context),
                      c.zero || meets ? RuleResult::prune() : RuleResult::pass())
                << c.value << " lb " << lb;
        }
    }
}

TEST(PureNodeRule, MakesAnApproximatelyZeroErrorALeaf) {
    const PureNodeRule rule;
    for (const ZeroCase& c : zero_cases()) {
        NodeContext context;
        context.node_error = c.value;
        // Differs from an approximately zero error on purpose: the leaf has to carry the upper
        // bound, not the node error.
        context.ub = 7.5;
        EXPECT_EQ(rule.evaluate(context), c.zero
                                              ? RuleResult::leaf_node(7.5, SearchStatus::LeafOptimal)
                                              : RuleResult::pass())
            << c.value;
    }
}

TEST(MaxDepthRule, LeafAtAndBelowTheLimit) {
    // With limit 0 every unsigned depth is at the limit, so the root itself becomes a leaf and the
    // context's depth need not be set.
    const MaxDepthRule root_leaf(0);
    NodeContext context;
    context.ub = 2.0;
    EXPECT_EQ(root_leaf.evaluate(context), RuleResult::leaf_node(2.0, SearchStatus::MaxDepth));

    const MaxDepthRule rule(3);
    // The limit is inclusive: depths 0 to 2 pass, while 3 and 4 give a leaf.
    for (std::uint64_t depth : {0, 1, 2, 3, 4}) {
        context.depth = depth;
        EXPECT_EQ(rule.evaluate(context), depth >= 3
                                              ? RuleResult::leaf_node(2.0, SearchStatus::MaxDepth)
                                              : RuleResult::pass())
            << depth;
    }
}

TEST(MinSupportRule, LeafBelowTheMinimum) {
    const MinSupportRule rule(10);
    NodeContext context;
    // An infinite upper bound has to reach the leaf's value unchanged.
    context.ub = inf;
    // The comparison is strict: support 9 gives a leaf, but exactly 10 passes.
    for (std::uint64_t support : {0, 9, 10, 11}) {
        context.support = support;
        EXPECT_EQ(rule.evaluate(context), support < 10
                                              ? RuleResult::leaf_node(inf, SearchStatus::MinSupport)
                                              : RuleResult::pass())
            << support;
    }
}

TEST(FixedRules, LeafShapeCarriesTheContextBound) {
    const RuleResult leaf = RuleResult::leaf_node(4.0, SearchStatus::MaxDepth);
    EXPECT_EQ(leaf.value, 4.0);
    EXPECT_FALSE(leaf.proceed);
    // Comparing the optional with true also fails when it is empty, so a leaf must set this
    // explicitly; a pass leaves value, complete and leaf all empty.
    EXPECT_EQ(leaf.complete, true);
    EXPECT_EQ(leaf.leaf, true);
    const RuleResult pass = RuleResult::pass();
    EXPECT_FALSE(pass.value.has_value());
    EXPECT_TRUE(pass.proceed);
    EXPECT_FALSE(pass.complete.has_value());
    EXPECT_FALSE(pass.leaf.has_value());
    EXPECT_EQ(pass.status, SearchStatus::Continue);
    // Pins the numeric values of the enumerators, so inserting or reordering one ahead of them
    // fails here.
    EXPECT_EQ(static_cast<int>(SearchStatus::BudgetExhausted), 8);
    EXPECT_EQ(static_cast<int>(RuleState::Inactive), 2);
}

TEST(FixedRules, PrioritiesStatesAndDescriptions) {
    std::vector<std::unique_ptr<Rule>> rules;
    rules.push_back(std::make_unique<UsableNodeRule>());
    rules.push_back(std::make_unique<LowerBoundRule>());
    rules.push_back(std::make_unique<PureNodeRule>());
    rules.push_back(std::make_unique<MaxDepthRule>(3));
    rules.push_back(std::make_unique<MinSupportRule>(10));
    struct Expected {
        std::uint8_t priority;
        const char* description;
        bool active;
    };
    // Row i describes rules[i], so both lists must keep the same order and length. Priorities fall
    // from 101 to 97, and only the lower bound rule starts inactive.
    const Expected expected[] = {
        {101, "Usable node rule", true}, {100, "Lower bound rule", false},
        {99, "Pure node rule", true},    {98, "Max depth 3", true},
        {97, "Min support 10", true},
    };
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule& rule = *rules[i];
        EXPECT_EQ(rule.priority(), expected[i].priority);
        EXPECT_EQ(rule.description(), expected[i].description);
        EXPECT_EQ(rule.is_active(), expected[i].active);
        EXPECT_FALSE(rule.is_relaxable());
        EXPECT_EQ(rule.delay(), 0);
        // Stateless rules stay active through every state change.
        rule.deactivate();
        rule.relax();
        rule.reset();
        // Index 1 is the lower bound rule, the one whose deactivation sticks; neither relax nor
        // reset may switch it back on, only the activate below.
        EXPECT_EQ(rule.is_active(), i != 1) << rule.description();
        rule.activate();
        EXPECT_TRUE(rule.is_active());
        EXPECT_EQ(rule.state(), RuleState::Active);
    }
    // The largest 64-bit value must print in full; passing through a signed type would turn it
    // into -1.
    EXPECT_EQ(MaxDepthRule(18446744073709551615ULL).description(), "Max depth 18446744073709551615");
}

TEST(FixedRules, KindQuery) {
    std::unique_ptr<Rule> rule = std::make_unique<MaxDepthRule>(4);
    // Asking through the base pointer for another kind gives null rather than a wrongly typed
    // rule, so callers have to check the result before using it.
    EXPECT_EQ(rule->as_any<MinSupportRule>(), nullptr);
    ASSERT_NE(rule->as_any<MaxDepthRule>(), nullptr);
    EXPECT_EQ(rule->as_any_mut<MaxDepthRule>()->max_depth(), 4u);
}

}  // namespace
