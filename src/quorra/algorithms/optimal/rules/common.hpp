// The fixed rules every search may hold, and the time limit rule, in one
// include.
#pragma once

#include "quorra/algorithms/optimal/rules/lower_bound_rule.hpp"
#include "quorra/algorithms/optimal/rules/max_depth_rule.hpp"
#include "quorra/algorithms/optimal/rules/min_support_rule.hpp"
#include "quorra/algorithms/optimal/rules/pure_node_rule.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"
#include "quorra/algorithms/optimal/rules/usable_node_rule.hpp"
