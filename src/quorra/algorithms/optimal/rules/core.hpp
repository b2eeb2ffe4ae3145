// The shared rule vocabulary in one include: statuses, results, the node
// context and the rule interface.
#pragma once

#include "quorra/algorithms/optimal/rules/node_context.hpp"
#include "quorra/algorithms/optimal/rules/rule.hpp"
#include "quorra/algorithms/optimal/rules/rule_result.hpp"
#include "quorra/algorithms/optimal/rules/rule_state.hpp"
#include "quorra/algorithms/optimal/rules/search_status.hpp"
