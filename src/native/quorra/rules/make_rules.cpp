// A `limit` of None on the count rules is the largest count: no limit.
#include "native/quorra/rules/make_rules.hpp"

#include <cstdint>
#include <limits>

#include "native/quorra/options/step_strategy.hpp"
#include "platform/clock.hpp"
#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"
#include "quorra/algorithms/optimal/rules/topk_rule.hpp"

namespace native::quorra::rules {

namespace {

namespace core = ::quorra::algorithms::optimal::rules;

// Builds the search's rule objects from option records whose fields are already converted. Each
// factory returns a new rule, owned by the caller through the base type, with priority and first
// state fixed here rather than read from the record. Where a step strategy is named, it is
// resolved before the rule is constructed, so an unknown name raises without leaving a rule
// behind.
constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Only an absent limit becomes the largest count; an explicit 0 stays 0.
std::unique_ptr<CoreRule> discrepancy_rule(const CountSpec& spec) {
    return std::make_unique<core::DiscrepancyRule>(options::step_strategy(spec.step_strategy, spec.base),
                                                   spec.limit.value_or(no_limit), spec.initial_value,
                                                   std::uint8_t{100}, std::uint8_t{0}, core::RuleState::Inactive,
                                                   /*relaxable=*/true);
}

// The limit is a plain double here and passes through unchanged, with no None case.
std::unique_ptr<CoreRule> gain_rule(const GainSpec& spec) {
    return std::make_unique<core::GainRule>(options::step_strategy(spec.step_strategy, spec.base), spec.min_gain,
                                            spec.epsilon, spec.limit, std::uint8_t{91}, std::uint8_t{0},
                                            core::RuleState::Inactive, /*relaxable=*/true);
}

std::unique_ptr<CoreRule> topk_rule(const CountSpec& spec) {
    return std::make_unique<core::TopkRule>(options::step_strategy(spec.step_strategy, spec.base),
                                            spec.limit.value_or(no_limit), spec.initial_value, std::uint8_t{90},
                                            std::uint8_t{0}, core::RuleState::Active, /*relaxable=*/true);
}

// read_restart has already refused a limit that is not above zero, so none is checked again here.
std::unique_ptr<CoreRule> restart_rule(const RestartSpec& spec) {
    return std::make_unique<core::TimeLimitRule>(platform::now(), spec.limit, /*relaxable=*/true,
                                                 core::RuleState::Inactive, std::uint8_t{100});
}

// Epsilon goes first, while gain_rule passes it second; both values are doubles, so a swap would
// still compile.
std::unique_ptr<CoreRule> purity_rule(const PuritySpec& spec) {
    return std::make_unique<core::PurityRule>(spec.epsilon, spec.min_purity, std::uint8_t{90},
                                              core::RuleState::Inactive, /*relaxable=*/true);
}

}  // namespace native::quorra::rules
