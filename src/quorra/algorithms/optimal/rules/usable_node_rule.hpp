// Reuses a node whose cached result is final, before any other test.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateless_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class UsableNodeRule final : public StatelessRule {
public:
    explicit UsableNodeRule(std::uint8_t priority = 101) : StatelessRule(priority) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Usable node rule"; }
};

}  // namespace quorra::algorithms::optimal::rules
