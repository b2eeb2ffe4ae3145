// The state of a rule. Only two codes exist, so a rule can never hold a
// third one; the numeric values are the ones callers see through `state()`.
#pragma once

#include <cstdint>

namespace quorra::algorithms::optimal::rules {

enum class RuleState : std::uint8_t {
    Active = 0,
    Inactive = 2,
};

}  // namespace quorra::algorithms::optimal::rules
