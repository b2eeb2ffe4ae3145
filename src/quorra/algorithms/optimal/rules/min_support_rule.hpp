// Makes a leaf of every node with fewer rows than the minimum support.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateless_rule.hpp"

namespace quorra::algorithms::optimal::rules {

// Tests the node's row count against a minimum fixed at construction.
class MinSupportRule final : public StatelessRule {
public:
    // In a manager, the default priority of 97 is consulted after the depth rule's default of 98.
    explicit MinSupportRule(std::uint64_t min_support, std::uint8_t priority = 97)
        : StatelessRule(priority), min_support_(min_support) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override {
        // The comparison is strict: with a minimum of 5, 5 rows pass and 4 make a leaf. A minimum
        // of 0 stops nothing, the count being unsigned.
        if (context.support < min_support_) {
            return RuleResult::leaf_node(context.ub, SearchStatus::MinSupport);
        }
        return RuleResult::pass();
    }
    [[nodiscard]] std::string description() const override {
        return "Min support " + std::to_string(min_support_);
    }
    [[nodiscard]] std::uint64_t min_support() const { return min_support_; }

private:
    std::uint64_t min_support_;
};

}  // namespace quorra::algorithms::optimal::rules
