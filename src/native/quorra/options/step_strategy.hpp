// The option string of a relaxable rule's `step_strategy` field turned into
// the core's step strategy: "monotonic", "exponential" or "luby", each grown
// from the record's `base`.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace native::quorra::options {

// ValueError "unknown step_strategy ..." for any other name.
std::unique_ptr<::quorra::algorithms::optimal::rules::StepStrategy> step_strategy(std::string_view name,
                                                                                  std::uint64_t base);

}  // namespace native::quorra::options
