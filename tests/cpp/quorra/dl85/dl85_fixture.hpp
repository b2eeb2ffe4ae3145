// Builds DL8.5 searches for the tests and small data sets for them (the
// shared oracle's, turned into covers by it), runs a fit as the Python layer
// does (passes until one is not cut), and checks a read-out tree against the
// rows it was learnt from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quorra/dl85/brute_force.hpp"
#include "platform/clock.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/heuristics/gini_index.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/common/heuristics/weighted_entropy.hpp"
#include "quorra/algorithms/optimal/dl85/builder.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/algorithms/optimal/rules/discrepancy_rule.hpp"
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"
#include "quorra/algorithms/optimal/rules/helpers.hpp"
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"
#include "quorra/algorithms/optimal/rules/topk_rule.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace dl85_oracle {

namespace errors = quorra::algorithms::common::errors;
namespace heuristics = quorra::algorithms::common::heuristics;
namespace rules = quorra::algorithms::optimal::rules;
using quorra::algorithms::optimal::dl85::DL85;
using quorra::algorithms::optimal::dl85::DL85Builder;

constexpr double inf = std::numeric_limits<double>::infinity();

// A user error function: misclassified rows weighted by their true class,
// plus a cost per leaf. A row can cost more than 1, so the similarity bound
// does not hold for it; with a leaf cost a split may cost more than the leaf.
class WeightedError final : public errors::ErrorWrapper {
public:
    explicit WeightedError(std::vector<double> weights, double leaf_cost = 0.0)
        : weights_(std::move(weights)), leaf_cost_(leaf_cost) {}
    [[nodiscard]] errors::ErrorResult compute(std::span<const std::uint64_t> counts) const override {
        double best = inf;
        double prediction = 0.0;
        for (std::size_t p = 0; p < counts.size(); ++p) {
            double cost = 0.0;
            for (std::size_t c = 0; c < counts.size(); ++c) {
                if (c != p) {
                    cost += weights_[c] * static_cast<double>(counts[c]);
                }
            }
            if (cost < best) {
                best = cost;
                prediction = static_cast<double>(p);
            }
        }
        if (counts.empty()) {
            return {0.0, 0.0};
        }
        return {best + leaf_cost_, prediction};
    }
    [[nodiscard]] std::pair<double, double> operator()(const std::vector<std::uint64_t>& counts) const {
        const auto r = compute(counts);
        return {r.error, r.prediction};
    }

private:
    std::vector<double> weights_;
    double leaf_cost_;
};

// A step strategy by name ("monotonic", "exponential" or "luby") and base.
struct Step {
    std::string strategy;
    std::uint64_t base = 1;
};

inline std::unique_ptr<rules::StepStrategy> make_step(const Step& step) {
    if (step.strategy == "exponential") return std::make_unique<rules::Exponential>(step.base);
    if (step.strategy == "luby") return std::make_unique<rules::Luby>(step.base);
    return std::make_unique<rules::Monotonic>(step.base);
}

struct Options {
    std::uint64_t max_depth = 2;
    std::uint64_t min_sup = 1;
    double max_error = inf;
    bool always_sort = false;
    std::string heuristic = "none";
    bool fast_d2 = false;
    bool similarity_lb = false;
    bool dynamic_branching = false;
    bool row_indices = false;
    bool discrepancy = false;
    bool gain = false;
    bool topk = false;
    bool restart = false;
    bool purity = false;
    // How the relaxable rules start and grow.
    Step discrepancy_step{"monotonic", 1};
    Step gain_step{"exponential", 2};
    double gain_scale = 0.05;
    Step topk_step{"monotonic", 1};
    double purity_epsilon = 0.25;
    double min_purity = 0.5;
    double time_limit = 600.0;
    // Class weights and leaf cost of a user error function; empty weights:
    // the native one.
    std::vector<double> weights;
    double leaf_cost = 0.0;
};

inline std::unique_ptr<heuristics::Heuristic> make_heuristic(const std::string& name) {
    if (name == "gini") return std::make_unique<heuristics::GiniIndex>();
    if (name == "information_gain") return std::make_unique<heuristics::InformationGain>();
    if (name == "weighted_entropy") return std::make_unique<heuristics::WeightedEntropy>();
    return std::make_unique<heuristics::NoHeuristic>();
}

inline std::unique_ptr<errors::ErrorWrapper> make_error(const Options& o) {
    if (o.weights.empty()) {
        return std::make_unique<errors::NativeError>();
    }
    return std::make_unique<WeightedError>(o.weights, o.leaf_cost);
}

// The leaf that make_error(o) scores, for the brute force and check_tree.
inline LeafFunction make_leaf(const Options& o) {
    if (o.weights.empty()) {
        return misclassification;
    }
    return [weighted = WeightedError(o.weights, o.leaf_cost)](const std::vector<std::uint64_t>& counts) {
        return weighted(counts);
    };
}

// A data set written row by row.
inline oracle::Dataset table(std::size_t n_features, const std::vector<std::vector<int>>& rows,
                       const std::vector<std::uint64_t>& labels, std::size_t n_classes = 2) {
    oracle::Dataset data;
    data.n_features = n_features;
    data.n_classes = n_classes;
    for (const auto& row : rows) {
        data.rows.emplace_back(row.begin(), row.end());
    }
    data.labels = labels;
    return data;
}

// The installation that the Python constructor performs.
inline DL85 make_search(const Options& o) {
    constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();
    DL85Builder builder = DL85Builder()
                              .with_max_depth(o.max_depth)
                              .with_min_sup(o.min_sup)
                              .with_max_error(o.max_error)
                              .with_time_limit(o.time_limit)
                              .with_always_sort(o.always_sort)
                              .with_fast_d2(o.fast_d2)
                              .with_similarity_lb(o.similarity_lb)
                              .with_dynamic_branching(o.dynamic_branching)
                              .with_row_indices_input(o.row_indices)
                              .with_cache(std::make_unique<quorra::caching::trie::Trie>())
                              .with_heuristic(make_heuristic(o.heuristic))
                              .with_depth2_search(std::make_unique<DL85::ErrorMinimizer>(make_error(o)));
    if (o.discrepancy) {
        builder = std::move(builder).add_branch_rule(
            std::make_unique<rules::DiscrepancyRule>(make_step(o.discrepancy_step), no_limit, 0));
    }
    if (o.gain) {
        builder = std::move(builder).add_branch_rule(
            std::make_unique<rules::GainRule>(make_step(o.gain_step), 0.0, o.gain_scale, inf));
    }
    if (o.topk) {
        builder = std::move(builder).add_branch_rule(
            std::make_unique<rules::TopkRule>(make_step(o.topk_step), no_limit, 0));
    }
    if (o.restart) {
        builder = std::move(builder).add_branch_rule(
            std::make_unique<rules::TimeLimitRule>(platform::now(), 2e-4, /*relaxable=*/true));
    }
    if (o.purity) {
        builder = std::move(builder).add_node_rule(std::make_unique<rules::PurityRule>(o.purity_epsilon, o.min_purity));
    }
    auto built = std::move(builder).with_error_function(make_error(o)).build();
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

struct FitOutcome {
    double pass_error = 0.0;  // what the last pass returned
    rules::SearchStatus status = rules::SearchStatus::Optimal;
    std::uint64_t passes = 0;
};

// Passes until one is not cut, as the Python fit does; `after_pass` sees
// the search after each pass and may stop the fit by returning false.
inline FitOutcome fit(DL85& search, quorra::cover::Cover& cover,
                      const std::function<bool(std::uint64_t)>& after_pass = {}, std::uint64_t max_passes = 200) {
    FitOutcome outcome;
    for (;;) {
        const auto [error, status] = search.partial_fit(cover);
        outcome.pass_error = error;
        outcome.status = status;
        outcome.passes += 1;
        if (after_pass && !after_pass(outcome.passes)) {
            return outcome;
        }
        if (status != rules::SearchStatus::BudgetExhausted || outcome.passes >= max_passes) {
            return outcome;
        }
    }
}

inline double tree_error(const quorra::tree::Tree& tree) {
    return tree.nodes.empty() ? std::numeric_limits<double>::max() : tree.nodes[0].error;
}

// Routes the rows through the tree and checks every node: a leaf's value
// and error are the prediction and the error that `leaf` gives its rows;
// a split has both children, keeps min_sup rows on each side, and its error
// is the sum of its children's; no node lies below max_depth. Returns a
// description of the first fault, or nothing.
inline std::optional<std::string> check_tree(const quorra::tree::Tree& tree, const oracle::Dataset& data,
                                             std::uint64_t max_depth, std::uint64_t min_sup,
                                             const LeafFunction& leaf) {
    if (tree.nodes.empty()) {
        return "empty tree";
    }
    std::function<std::optional<std::string>(std::uint64_t, const oracle::Rows&, std::uint64_t)> visit =
        [&](std::uint64_t at, const oracle::Rows& rows, std::uint64_t depth) -> std::optional<std::string> {
        const auto& node = tree.nodes.at(at);
        if (!node.test) {
            if (node.left != 0 || node.right != 0) {
                return "node " + std::to_string(at) + ": leaf with children";
            }
            if (!node.value) {
                return "node " + std::to_string(at) + ": leaf without a value";
            }
            const auto [error, prediction] = leaf(oracle::class_counts(data, rows));
            if (node.error != error) {
                return "node " + std::to_string(at) + ": leaf error " + std::to_string(node.error) + " but rows give " +
                       std::to_string(error);
            }
            if (*node.value != prediction) {
                return "node " + std::to_string(at) + ": leaf predicts " + std::to_string(*node.value) +
                       " but rows give " + std::to_string(prediction);
            }
            return std::nullopt;
        }
        if (depth >= max_depth) {
            return "node " + std::to_string(at) + ": split below the depth limit";
        }
        if (node.left == 0 || node.right == 0) {
            return "node " + std::to_string(at) + ": split without both children";
        }
        const oracle::Rows zero = oracle::select(data, rows, *node.test, false);
        const oracle::Rows one = oracle::select(data, rows, *node.test, true);
        if (zero.size() < min_sup || one.size() < min_sup) {
            return "node " + std::to_string(at) + ": split leaves fewer than min_sup rows";
        }
        const double sum = tree.nodes.at(node.left).error + tree.nodes.at(node.right).error;
        if (node.error != sum) {
            return "node " + std::to_string(at) + ": error " + std::to_string(node.error) + " but children sum to " +
                   std::to_string(sum);
        }
        if (auto fault = visit(node.left, zero, depth + 1)) return fault;
        return visit(node.right, one, depth + 1);
    };
    return visit(0, oracle::all_rows(data), 0);
}

// Small random data: some sets labelled by a hidden shallow rule with noise,
// some at random, with features of varied density.
inline oracle::Dataset random_data(std::mt19937_64& rng) {
    oracle::Dataset data;
    data.n_features = std::uniform_int_distribution<std::size_t>(1, 8)(rng);
    data.n_classes = std::uniform_int_distribution<std::size_t>(2, 4)(rng);
    const std::size_t n_rows = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
    std::vector<double> density(data.n_features);
    for (double& d : density) {
        d = std::uniform_real_distribution<double>(0.15, 0.85)(rng);
    }
    const bool hidden_rule = std::bernoulli_distribution(0.6)(rng);
    const std::size_t f1 = std::uniform_int_distribution<std::size_t>(0, data.n_features - 1)(rng);
    const std::size_t f2 = std::uniform_int_distribution<std::size_t>(0, data.n_features - 1)(rng);
    for (std::size_t r = 0; r < n_rows; ++r) {
        std::vector<std::uint8_t> row(data.n_features);
        for (std::size_t f = 0; f < data.n_features; ++f) {
            row[f] = std::bernoulli_distribution(density[f])(rng) ? 1 : 0;
        }
        std::uint64_t label = std::uniform_int_distribution<std::uint64_t>(0, data.n_classes - 1)(rng);
        if (hidden_rule && !std::bernoulli_distribution(0.15)(rng)) {
            label = static_cast<std::uint64_t>(row[f1] * 2 + row[f2]) % data.n_classes;
        }
        data.rows.push_back(std::move(row));
        data.labels.push_back(label);
    }
    return data;
}

}  // namespace dl85_oracle
