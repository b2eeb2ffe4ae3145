// The interface of every rule the node search consults. Rules are held as
// owned pointers to it; the kind query lets a holder find a rule of a given
// concrete kind among them.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/node_context.hpp"
#include "quorra/algorithms/optimal/rules/rule_result.hpp"
#include "quorra/algorithms/optimal/rules/rule_state.hpp"

namespace quorra::algorithms::optimal::rules {

class Rule {
public:
    virtual ~Rule() = default;

    // Decides on a node; never changes the rule.
    [[nodiscard]] virtual RuleResult evaluate(const NodeContext& context) const = 0;
    // Higher priorities are consulted first.
    [[nodiscard]] virtual std::uint8_t priority() const = 0;
    [[nodiscard]] virtual std::string description() const = 0;
    [[nodiscard]] virtual RuleState state() const = 0;
    [[nodiscard]] virtual bool is_active() const = 0;
    virtual void activate() = 0;
    [[nodiscard]] virtual bool is_relaxable() const = 0;
    virtual void deactivate() = 0;
    // Loosens the rule by one step.
    virtual void relax() = 0;
    virtual void reset() = 0;
    [[nodiscard]] virtual std::uint8_t delay() const = 0;

    // The rule as its concrete kind R, or null when it is of another kind.
    template <class R>
    [[nodiscard]] const R* as_any() const {
        return dynamic_cast<const R*>(this);
    }
    template <class R>
    [[nodiscard]] R* as_any_mut() {
        return dynamic_cast<R*>(this);
    }

protected:
    Rule() = default;
    Rule(const Rule&) = default;
    Rule& operator=(const Rule&) = default;
};

}  // namespace quorra::algorithms::optimal::rules
