// The step strategies in one include.
#pragma once

#include "quorra/algorithms/optimal/rules/exponential_step.hpp"
#include "quorra/algorithms/optimal/rules/luby_step.hpp"
#include "quorra/algorithms/optimal/rules/monotonic_step.hpp"
#include "quorra/algorithms/optimal/rules/step_strategy.hpp"
