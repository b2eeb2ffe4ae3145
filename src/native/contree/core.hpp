// The continuous core's types as the RawConTree files name them: one place
// that knows where each lives in the core.
#pragma once

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/statistics.hpp"
#include "contree/algorithms/validate.hpp"
#include "contree/common/budget_schedule/budget_schedule.hpp"
#include "contree/common/outcome/search_error.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/tree/tree.hpp"

namespace native::contree::core {

using ::contree::algorithms::SearchParams;
using ::contree::algorithms::SplitSelection;
using ::contree::algorithms::continuous_tree::ConTree;
// "optimal", "time_limit", "budget_exhausted" or "error_bound_reached".
using ::contree::algorithms::shared::status_text;
using Statistics = ::contree::algorithms::shared::ConTreeStatistics;
using Status = ::contree::algorithms::shared::ConTreeStatus;
using ::contree::algorithms::contree_lds::ConTreeLds;
using ::contree::common::budget_schedule::BudgetScheduleKind;
using ::contree::common::outcome::SearchError;
using ::contree::data::dataset::Dataset;
using ::contree::data::dataset::DatasetError;
using ::contree::data::view::DataView;
using ::contree::tree::Tree;
using ::contree::tree::TreeError;
using ::contree::tree::TreeNode;

}  // namespace native::contree::core
