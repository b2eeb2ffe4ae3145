// One DL8.5 pass: the first pass's preparation, the root's bound and
// context, the call into the node search, the relaxation of the rules after
// a pass that a rule cut, the statistics and the read-out of the best tree.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/clock.hpp"
#include "platform/invariant.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

using common::nan_min;
using rules::SearchStatus;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr cover::Item no_item = std::numeric_limits<cover::Item>::max();

// The largest discrepancy a path of at most max_depth tests can have, summed
// over at most n_features terms so that a huge depth costs nothing.
std::uint64_t discrepancy_cap(std::uint64_t n_features, std::uint64_t max_depth) {
    const std::uint64_t levels = std::min(std::max<std::uint64_t>(max_depth, 1), n_features);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < levels; ++i) {
        sum += n_features - i;
    }
    return sum;
}

}  // namespace

DL85::DL85(Configuration c)
    : node_rules_(std::move(c.node_rules)),
      branch_rules_(std::move(c.branch_rules)),
      hard_time_limit_(std::move(c.hard_time_limit)),
      min_sup_(c.min_sup),
      max_depth_(c.max_depth),
      // A NaN bound is no bound.
      max_error_(std::isnan(c.max_error) ? infinity : c.max_error),
      time_limit_(c.time_limit),
      always_sort_(c.always_sort),
      fast_d2_(c.fast_d2),
      similarity_lb_(c.similarity_lb),
      dynamic_branching_(c.dynamic_branching),
      row_indices_input_(c.row_indices_input),
      cache_(std::move(c.cache)),
      depth2_search_(std::move(c.depth2_search)),
      error_function_(std::move(c.error_function)),
      heuristic_(std::move(c.heuristic)),
      own_lower_bound_(rules::RuleState::Inactive, std::uint8_t{100}) {
    const bool native = dynamic_cast<const common::errors::NativeError*>(error_function_.get()) != nullptr;
    similarity_sound_ = similarity_lb_ && native && !row_indices_input_ && min_sup_ <= 1;
    // The hard time limit lives on the heap, so the solver's pointer to it
    // survives a move of the search.
    depth2_search_->watch(hard_time_limit_.get(), nullptr);
}

void DL85::set_stop_check(platform::StopCheck* stop) {
    stop_ = stop;
    depth2_search_->watch(hard_time_limit_.get(), stop);
}

void DL85::prepare_first_pass(cover::Cover& cover) {
    cache_->clear();
    cache_->push_root();
    statistics_.n_features = cover.n_attributes();
    statistics_.n_samples = cover.count();

    if (auto* discrepancy = branch_rules_.find_first<rules::DiscrepancyRule>()) {
        discrepancy->set_limit(std::min(discrepancy->limit(), discrepancy_cap(statistics_.n_features, max_depth_)));
    }

    const auto [error, prediction] = compute_leaf_error(cover);
    NodeData& root = data(cache_->root());
    root.leaf_error = error;
    root.leaf_prediction = prediction;
    root.support = static_cast<std::uint32_t>(statistics_.n_samples);

    root_attributes_ = common::utils::find_valid_split_attributes(cover, min_sup_, std::nullopt, std::nullopt);
    (void)heuristic_->compute(cover, root_attributes_);

    // A node at depth d has at most n_features - d candidates, so no node
    // lies deeper than n_features.
    candidate_lists_.assign(static_cast<std::size_t>(statistics_.n_features) + 2, {});
    prefix_nodes_.assign(static_cast<std::size_t>(statistics_.n_features) + 2, {});
    child_walks_.assign(static_cast<std::size_t>(statistics_.n_features) + 2, {});

    hard_time_limit_->activate();
    for (rules::Rule& rule : node_rules_.rules()) {
        rule.activate();
    }
    for (rules::Rule& rule : branch_rules_.rules()) {
        rule.activate();
    }
    if (similarity_lb_) {
        own_lower_bound_.activate();
    }
}

std::pair<double, SearchStatus> DL85::partial_fit(cover::Cover& cover) {
    platform::require(cover.history().empty(), "The search needs a cover without open branches");
    statistics_.restarts += 1;
    look_at_clock_next();
    const bool first_pass = statistics_.restarts == 1;
    if (first_pass) {
        prepare_first_pass(cover);
    }

    // Every pass looks for a tree better than the last pass's, the root
    // leaf and max_error, whichever is smallest: a pass that found nothing
    // returned +infinity, and must not then accept anything.
    const double leaf_error = data(cache_->root()).leaf_error;
    double ub = nan_min(leaf_error, max_error_);
    if (!first_pass) {
        ub = nan_min(ub, statistics_.error);
    }

    rules::NodeContext context{};
    context.depth = 0;
    context.ub = ub;
    context.lb = 0.0;
    context.node_upper_bound = cache_->contains(cache_->root()) ? data(cache_->root()).upper_bound : infinity;
    context.item = no_item;
    context.support = statistics_.n_samples;
    context.rank = 0;
    context.discrepancy = 0;
    context.gain_gap = 0.0;
    context.node_error = ub;
    context.leaf_error = infinity;

    SearchPath path;
    SimilarityCover similarity;
    prefix_nodes_[0].assign(1, cache_->root());
    const NodeResult result = recursive_search(cover, path, root_attributes_, 0, no_item, 1, cache_->root(),
                                               similarity, context);
    // The depth-2 solver and the leaf-making rules answer the root without
    // looking at its bound; what does not beat max_error is no result.
    const double error = result.error < max_error_ ? result.error : infinity;
    SearchStatus status = result.status;

    if (first_pass) {
        if (auto* gain = branch_rules_.find_first<rules::GainRule>(); gain != nullptr && smallest_gain_gap_ > 0.0) {
            gain->set_scale(smallest_gain_gap_);
        }
    }
    if (status == SearchStatus::BudgetExhausted) {
        for (rules::Rule& rule : node_rules_.rules()) {
            rule.relax();
        }
        for (rules::Rule& rule : branch_rules_.rules()) {
            rule.relax();
        }
    }
    const auto relaxable_active = [](const rules::RuleManager& manager) {
        for (const rules::Rule& rule : manager.rules()) {
            if (rule.is_relaxable() && rule.is_active()) {
                return true;
            }
        }
        return false;
    };
    if (!relaxable_active(node_rules_) && !relaxable_active(branch_rules_)) {
        status = SearchStatus::Optimal;
    }

    statistics_.duration = platform::seconds_since(hard_time_limit_->start());
    statistics_.error = error;
    statistics_.cache_size = cache_->size();
    read_out_tree();
    return {error, status};
}

}  // namespace quorra::algorithms::optimal::dl85
