// An ordered set of owned rules: descending priority, equal priorities in
// the order they were added. The first rule that stops a node decides;
// results are never combined.
#pragma once

#include <cstddef>
#include <memory>
#include <ranges>
#include <vector>

#include "quorra/algorithms/optimal/rules/node_context.hpp"
#include "quorra/algorithms/optimal/rules/rule.hpp"
#include "quorra/algorithms/optimal/rules/rule_result.hpp"

namespace quorra::algorithms::optimal::rules {

class RuleManager {
public:
    RuleManager() = default;
    RuleManager(RuleManager&&) noexcept = default;
    RuleManager& operator=(RuleManager&&) noexcept = default;
    RuleManager(const RuleManager&) = delete;
    RuleManager& operator=(const RuleManager&) = delete;

    // Takes ownership and keeps the order. A null rule is a broken invariant.
    void add_rule(std::unique_ptr<Rule> rule);

    // The first stopping result in order, or the pass result.
    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const;

    [[nodiscard]] std::size_t size() const { return rules_.size(); }
    [[nodiscard]] bool empty() const { return rules_.empty(); }

    // The rules in consultation order, for the owner to activate, relax and
    // inspect. The order itself cannot be changed through this view.
    [[nodiscard]] auto rules() {
        return rules_ | std::views::transform([](const std::unique_ptr<Rule>& r) -> Rule& { return *r; });
    }
    [[nodiscard]] auto rules() const {
        return rules_ |
               std::views::transform([](const std::unique_ptr<Rule>& r) -> const Rule& { return *r; });
    }

    // The first rule of concrete kind R in order, or null.
    template <class R>
    [[nodiscard]] R* find_first() {
        for (const auto& rule : rules_) {
            if (R* found = rule->as_any_mut<R>()) {
                return found;
            }
        }
        return nullptr;
    }
    template <class R>
    [[nodiscard]] const R* find_first() const {
        for (const auto& rule : rules_) {
            if (const R* found = rule->as_any<R>()) {
                return found;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<Rule>> rules_;
};

}  // namespace quorra::algorithms::optimal::rules
