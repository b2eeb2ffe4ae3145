// Makes a leaf of a node whose best known error is already (approximately)
// zero: no split can improve on it.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateless_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class PureNodeRule final : public StatelessRule {
public:
    explicit PureNodeRule(std::uint8_t priority = 99) : StatelessRule(priority) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Pure node rule"; }
};

}  // namespace quorra::algorithms::optimal::rules
