// The manager's order (descending priority, equal priorities in order of
// addition) and its first-stop-wins evaluation.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/algorithms/optimal/rules/common.hpp"
#include "quorra/algorithms/optimal/rules/core.hpp"
#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/helpers.hpp"
#include "quorra/algorithms/optimal/rules/rule_manager.hpp"
#include "quorra/algorithms/optimal/rules/stateless_rule.hpp"

namespace {

using namespace quorra::algorithms::optimal::rules;

// Fills a manager with rules, then checks the sequence it holds them in, the verdict it returns
// for a node and its lookup by kind. ProbeRule supplies a name, a fixed verdict and a call counter
// kept in the test, so a test can see which rules were asked and not just what came out. The order
// helper turns the manager's rules into names, which stay readable after ownership has moved into
// the manager.
constexpr double inf = std::numeric_limits<double>::infinity();

// A rule with a name that stops or passes as told and counts its calls.
class ProbeRule final : public StatelessRule {
public:
    // A null counter means the calls are not counted. A counter that is given must outlive the
    // rule, which keeps only the pointer.
    ProbeRule(std::string name, std::uint8_t priority, bool stops, int* calls = nullptr)
        : StatelessRule(priority), name_(std::move(name)), stops_(stops), calls_(calls) {}
    RuleResult evaluate(const NodeContext&) const override {
        // The method is const, but the counter lies outside the object and may still be changed.
        if (calls_ != nullptr) ++*calls_;
        return stops_ ? RuleResult::prune() : RuleResult::pass();
    }
    std::string description() const override { return name_; }

private:
    std::string name_;
    bool stops_;
    int* calls_;
};

// Lists the descriptions in the order the manager iterates its rules.
std::vector<std::string> order(const RuleManager& manager) {
    std::vector<std::string> names;
    for (const Rule& rule : manager.rules()) {
        names.push_back(rule.description());
    }
    return names;
}

TEST(RuleManager, KeepsDescendingPriorityAndOrderOfAdditionAmongEquals) {
    RuleManager manager;
    manager.add_rule(std::make_unique<ProbeRule>("a50", 50, false));
    manager.add_rule(std::make_unique<ProbeRule>("b50", 50, false));
    manager.add_rule(std::make_unique<ProbeRule>("c90", 90, false));
    manager.add_rule(std::make_unique<ProbeRule>("d10", 10, false));
    manager.add_rule(std::make_unique<ProbeRule>("e50", 50, false));
    manager.add_rule(std::make_unique<ProbeRule>("f90", 90, false));
    // 255 is the largest value the 8-bit priority can hold; added last, this rule must still move
    // to the front.
    manager.add_rule(std::make_unique<ProbeRule>("g255", 255, false));
    // Among the 50s, e50 comes after a50 and b50 although d10 was added in between, so a new rule
    // goes behind its equals and ahead of lower priorities.
    EXPECT_EQ(order(manager),
              (std::vector<std::string>{"g255", "c90", "f90", "a50", "b50", "e50", "d10"}));
}

TEST(RuleManager, DefaultInstallationOrder) {
    RuleManager manager;
    manager.add_rule(std::make_unique<UsableNodeRule>());
    manager.add_rule(std::make_unique<PureNodeRule>());
    // Added after the pure node rule but listed before it, so its place comes from a higher
    // priority and not from the order of addition.
    manager.add_rule(std::make_unique<LowerBoundRule>());
    manager.add_rule(std::make_unique<MaxDepthRule>(3));
    manager.add_rule(std::make_unique<MinSupportRule>(10));
    EXPECT_EQ(order(manager), (std::vector<std::string>{"Usable node rule", "Lower bound rule",
                                                        "Pure node rule", "Max depth 3",
                                                        "Min support 10"}));
}

TEST(RuleManager, EmptyManagerPasses) {
    const RuleManager manager;
    EXPECT_TRUE(manager.empty());
    // With no rule to stop it, a node passes; an empty manager is a valid state.
    EXPECT_EQ(manager.evaluate(NodeContext{}), RuleResult::pass());
}

TEST(RuleManager, FirstStopWinsAndLaterRulesAreNotAsked) {
    int first = 0, stopper = 0, later = 0;
    RuleManager manager;
    // The rules are added from lowest to highest priority, so asking them in order of addition
    // would call this one first. It prunes just as the stopper does, so only the counters can tell
    // which of them decided.
    manager.add_rule(std::make_unique<ProbeRule>("later", 10, true, &later));
    manager.add_rule(std::make_unique<ProbeRule>("stopper", 20, true, &stopper));
    manager.add_rule(std::make_unique<ProbeRule>("first", 30, false, &first));
    EXPECT_EQ(manager.evaluate(NodeContext{}), RuleResult::prune());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(stopper, 1);
    EXPECT_EQ(later, 0);
}

TEST(RuleManager, ReuseWinsOverPruneAndLeaf) {
    RuleManager manager;
    manager.add_rule(std::make_unique<PureNodeRule>());
    // Built active explicitly, since the prune expected below depends on this rule taking part.
    manager.add_rule(std::make_unique<LowerBoundRule>(RuleState::Active));
    manager.add_rule(std::make_unique<UsableNodeRule>());
    NodeContext context;
    context.ub = 0.0;  // prunable
    context.lb = 5.0;
    context.node_error = 0.0;  // pure
    context.node_upper_bound = 3.0;
    // All three rules would stop this node; the usable node rule has the highest priority and
    // answers first.
    EXPECT_EQ(manager.evaluate(context), RuleResult::reuse());
    context.node_upper_bound = inf;  // no longer reusable: the prune decides
    // The node is still pure, but the lower bound rule comes before the pure node rule, so the
    // verdict is a prune and not a leaf.
    EXPECT_EQ(manager.evaluate(context), RuleResult::prune());
}

TEST(RuleManager, DoesNotConsultTheStateOfItsRules) {
    // An inactive discrepancy rule keeps cutting; the manager leaves the
    // decision to the rule.
    RuleManager manager;
    // Limit 5, initial bound 1 and the default inactive state: a discrepancy of 2 exceeds the
    // bound and is cut.
    manager.add_rule(std::make_unique<DiscrepancyRule>(std::make_unique<Monotonic>(1), 5, 1));
    NodeContext context;
    context.discrepancy = 2;
    EXPECT_EQ(manager.evaluate(context), RuleResult::cut(SearchStatus::BudgetExhausted));
}

TEST(RuleManager, FindsTheFirstRuleOfAKindAndLetsItBeChanged) {
    RuleManager manager;
    manager.add_rule(std::make_unique<ProbeRule>("probe", 200, false));
    // This rule and the next share the default priority, so the one added first is found first;
    // their limits of 50 and 70 tell them apart. The probe's priority of 200 puts a rule of
    // another kind ahead that the search must skip.
    manager.add_rule(std::make_unique<DiscrepancyRule>(std::make_unique<Monotonic>(1), 50, 0));
    manager.add_rule(std::make_unique<DiscrepancyRule>(std::make_unique<Monotonic>(1), 70, 0));
    EXPECT_EQ(manager.find_first<TimeLimitRule>(), nullptr);
    DiscrepancyRule* rule = manager.find_first<DiscrepancyRule>();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->limit(), 50u);
    rule->set_limit(7);
    // The const lookup sees the new limit, so the pointer refers to the rule the manager owns.
    EXPECT_EQ(std::as_const(manager).find_first<DiscrepancyRule>()->limit(), 7u);

    // Iterating a non-const manager gives references to its own rules, so the activation is still
    // there in the second loop.
    for (Rule& r : manager.rules()) {
        r.activate();
    }
    for (const Rule& r : manager.rules()) {
        EXPECT_TRUE(r.is_active());
    }
}

TEST(RuleManager, RefusesANullRule) {
    RuleManager manager;
    EXPECT_THROW(manager.add_rule(nullptr), platform::BrokenInvariant);
    // The refused rule leaves no empty slot behind that a later evaluation would run into.
    EXPECT_TRUE(manager.empty());
}

}  // namespace
