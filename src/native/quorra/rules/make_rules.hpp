// The core rules that the option records stand for, each relaxable, with the
// priorities, delays and first states the search expects of them:
//
// | record          | rule                 | manager | priority | state    |
// |-----------------|----------------------|---------|----------|----------|
// | DiscrepancySpec | DiscrepancyRule      | branch  | 100      | inactive |
// | GainSpec        | GainRule             | branch  | 91       | inactive |
// | TopKSpec        | TopkRule             | branch  | 90       | active   |
// | RestartSpec     | TimeLimitRule        | branch  | 100      | inactive |
// | PuritySpec      | PurityRule           | node    | 90       | inactive |
//
// The first pass activates every rule anyway; the states matter only to
// what a rule reports before it.
#pragma once

#include <memory>

#include "native/quorra/rules/records.hpp"
#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace native::quorra::rules {

using CoreRule = ::quorra::algorithms::optimal::rules::Rule;

// These three raise the ValueError of an unknown `step_strategy`.
std::unique_ptr<CoreRule> discrepancy_rule(const CountSpec& spec);
std::unique_ptr<CoreRule> gain_rule(const GainSpec& spec);
std::unique_ptr<CoreRule> topk_rule(const CountSpec& spec);
// Its own clock starts now.
std::unique_ptr<CoreRule> restart_rule(const RestartSpec& spec);
std::unique_ptr<CoreRule> purity_rule(const PuritySpec& spec);

}  // namespace native::quorra::rules
