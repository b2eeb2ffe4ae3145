// The DL8.5 search against a brute-force search over all trees, on thousands
// of small random data sets and over the option grid: whenever a fit ends
// without a cut, its error is the optimum; the read-out tree always routes
// the rows to exactly the errors it reports and respects depth and min_sup;
// a second fit of the same object gives the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>

#include "quorra/dl85/dl85_fixture.hpp"

namespace dl85_oracle {
namespace {

std::string describe(const Options& o, std::uint64_t seed) {
    std::ostringstream s;
    s << "seed " << seed << " depth " << o.max_depth << " min_sup " << o.min_sup << " fast_d2 " << o.fast_d2
      << " similarity " << o.similarity_lb << " dynamic " << o.dynamic_branching << " sort " << o.always_sort
      << " heuristic " << o.heuristic << " rules" << (o.discrepancy ? " discrepancy" : "") << (o.gain ? " gain" : "")
      << (o.topk ? " topk" : "") << (o.restart ? " restart" : "") << (o.purity ? " purity" : "");
    if (o.discrepancy) s << " discrepancy_step " << o.discrepancy_step.strategy << " " << o.discrepancy_step.base;
    if (o.gain) s << " gain_step " << o.gain_step.strategy << " " << o.gain_step.base << " scale " << o.gain_scale;
    if (o.topk) s << " topk_step " << o.topk_step.strategy << " " << o.topk_step.base;
    if (o.purity) s << " purity_epsilon " << o.purity_epsilon << " min_purity " << o.min_purity;
    s
      << (o.weights.empty() ? "" : " weighted") << " leaf_cost " << o.leaf_cost << " max_error " << o.max_error;
    return s.str();
}

// The number of data sets of a test, times VELLIC_ORACLE_SCALE when set (a
// positive number: below 1 for slow builds such as the sanitized one, above
// 1 to search harder for faults).
std::uint64_t data_sets(std::uint64_t n) {
    const char* text = std::getenv("VELLIC_ORACLE_SCALE");
#if defined(__SANITIZE_ADDRESS__)
    constexpr double default_scale = 0.2;  // the sanitized build runs about ten times slower
#else
    constexpr double default_scale = 1.0;
#endif
    const double scale = text != nullptr ? std::atof(text) : default_scale;
    if (!(scale > 0.0)) {
        return n;
    }
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(n) * scale));
}

const char* const heuristic_names[] = {"none", "gini", "information_gain", "weighted_entropy"};

Options random_options(std::mt19937_64& rng) {
    Options o;
    o.max_depth = std::uniform_int_distribution<std::uint64_t>(0, 4)(rng);
    o.min_sup = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
    o.fast_d2 = std::bernoulli_distribution(0.5)(rng);
    o.similarity_lb = std::bernoulli_distribution(0.5)(rng);
    o.dynamic_branching = std::bernoulli_distribution(0.5)(rng);
    o.always_sort = std::bernoulli_distribution(0.5)(rng);
    o.heuristic = heuristic_names[std::uniform_int_distribution<int>(0, 3)(rng)];
    // No rule, each relaxable rule alone, or all of them together.
    const int rules = std::uniform_int_distribution<int>(0, 6)(rng);
    o.discrepancy = rules == 1 || rules == 6;
    o.gain = rules == 2 || rules == 6;
    o.topk = rules == 3 || rules == 6;
    o.restart = rules == 4 || rules == 6;
    o.purity = rules == 5 || rules == 6;
    return o;
}

struct Tally {
    int runs = 0;
    int failures = 0;
    void fail(const std::string& what) {
        failures += 1;
        if (failures <= 15) {
            ADD_FAILURE() << what;
        }
    }
};

// One fit and its checks against the brute-force optimum; returns the
// status of the fit's last pass.
rules::SearchStatus check_one(const oracle::Dataset& data, const Options& o, std::uint64_t seed, Tally& tally) {
    tally.runs += 1;
    const LeafFunction leaf = make_leaf(o);
    BruteForce oracle(data, o.min_sup, leaf);
    const double best = oracle.optimum(o.max_depth);
    auto cover = oracle::make_cover(data);
    DL85 search = make_search(o);
    const std::string where = describe(o, seed);
    // Every pass's tree, not only the last, must be what it claims.
    const FitOutcome outcome = fit(search, cover, [&](std::uint64_t pass) {
        const auto& root = search.tree().nodes.at(0);
        if (!(tree_error(search.tree()) < o.max_error) || (!root.test && !root.value)) {
            return true;
        }
        if (auto fault = check_tree(search.tree(), data, o.max_depth, o.min_sup, leaf)) {
            tally.fail(where + ": pass " + std::to_string(pass) + ": " + *fault);
            return false;
        }
        return true;
    });
    if (cover.count() != data.rows.size() || !cover.history().empty()) {
        tally.fail(where + ": cover not restored");
    }
    const double got = tree_error(search.tree());
    if (outcome.status != rules::SearchStatus::BudgetExhausted) {
        if (best < o.max_error && got != best) {
            tally.fail(where + ": error " + std::to_string(got) + ", optimum " + std::to_string(best));
            return outcome.status;
        }
        // An uncut pass's own bookkeeping agrees with the tree it reads out;
        // +infinity means that nothing beat the root leaf.
        const bool root_leaf = search.tree().nodes.size() == 1 && !search.tree().nodes[0].test;
        if (best < o.max_error && outcome.pass_error != got && !(outcome.pass_error == inf && root_leaf)) {
            tally.fail(where + ": pass returned " + std::to_string(outcome.pass_error) + ", tree error " +
                       std::to_string(got));
            return outcome.status;
        }
        if (!(best < o.max_error)) {
            // No tree beats the bound: the read-out says so.
            const auto& root = search.tree().nodes.at(0);
            if (root.error != inf || root.test || root.value || search.tree().nodes.size() != 1) {
                tally.fail(where + ": a tree reported although none beats max_error");
                return outcome.status;
            }
        }
    }
    // A second fit of the same object continues the same search.
    const FitOutcome again = fit(search, cover);
    if (outcome.status != rules::SearchStatus::BudgetExhausted &&
        again.status != rules::SearchStatus::BudgetExhausted && tree_error(search.tree()) != got) {
        tally.fail(where + ": second fit gives " + std::to_string(tree_error(search.tree())) + " after " +
                   std::to_string(got));
    }
    return outcome.status;
}

TEST(DL85Oracle, RandomDataOverTheOptionGrid) {
    Tally tally;
    for (std::uint64_t seed = 0; seed < data_sets(3000); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        for (int k = 0; k < 6; ++k) {
            check_one(data, random_options(rng), seed, tally);
        }
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

TEST(DL85Oracle, EveryDepthAndSupportWithAllAccelerations) {
    Tally tally;
    for (std::uint64_t seed = 1000000; seed < 1000000 + data_sets(400); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        for (std::uint64_t depth = 0; depth <= 4; ++depth) {
            for (std::uint64_t min_sup = 1; min_sup <= 3; ++min_sup) {
                Options o;
                o.max_depth = depth;
                o.min_sup = min_sup;
                o.fast_d2 = o.similarity_lb = o.dynamic_branching = o.always_sort = true;
                o.heuristic = "information_gain";
                check_one(data, o, seed, tally);
            }
        }
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

TEST(DL85Oracle, UserErrorFunction) {
    Tally tally;
    for (std::uint64_t seed = 2000000; seed < 2000000 + data_sets(2000); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        Options o = random_options(rng);
        o.weights.resize(data.n_classes);
        for (double& w : o.weights) {
            w = static_cast<double>(std::uniform_int_distribution<int>(1, 4)(rng));
        }
        check_one(data, o, seed, tally);
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

// A cost per leaf: the best tree of a node may be its leaf even where a
// split is allowed, and a split may cost more than the leaf it replaces.
TEST(DL85Oracle, ErrorFunctionWithACostPerLeaf) {
    Tally tally;
    for (std::uint64_t seed = 5000000; seed < 5000000 + data_sets(1500); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        Options o = random_options(rng);
        o.weights.assign(data.n_classes, 1.0);
        o.leaf_cost = static_cast<double>(std::uniform_int_distribution<int>(1, 6)(rng)) / 2.0;
        check_one(data, o, seed, tally);
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

// With min_sup 0 a split may leave a side empty; a feature of the path is
// never split again, so the path and the cache keys stay sets of distinct
// features and the result is a valid optimal tree.
TEST(DL85Oracle, ZeroMinimumSupport) {
    Tally tally;
    for (std::uint64_t seed = 4000000; seed < 4000000 + data_sets(1000); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        Options o = random_options(rng);
        o.min_sup = 0;
        check_one(data, o, seed, tally);
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

TEST(DL85Oracle, MaxErrorBoundsTheRoot) {
    Tally tally;
    for (std::uint64_t seed = 3000000; seed < 3000000 + data_sets(2000); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        Options o = random_options(rng);
        BruteForce oracle(data, o.min_sup, make_leaf(o));
        const double best = oracle.optimum(o.max_depth);
        // Bounds around the optimum: above it (found), at or below it (none).
        o.max_error = best + static_cast<double>(std::uniform_int_distribution<int>(-1, 2)(rng));
        check_one(data, o, seed, tally);
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

// Relaxations whose steps never raise a bound. Each such rule opens its
// bound (no limit is given) or stops cutting after a stuck step, so every
// fit ends with a pass that no rule cut and finds the optimum.
struct Degenerate {
    const char* name;
    void (*set)(Options&);
};
const Degenerate degenerate_rules[] = {
    {"discrepancy monotonic 0", [](Options& o) { o.discrepancy = true, o.discrepancy_step = {"monotonic", 0}; }},
    {"discrepancy exponential 0", [](Options& o) { o.discrepancy = true, o.discrepancy_step = {"exponential", 0}; }},
    {"discrepancy exponential 1", [](Options& o) { o.discrepancy = true, o.discrepancy_step = {"exponential", 1}; }},
    {"topk monotonic 0", [](Options& o) { o.topk = true, o.topk_step = {"monotonic", 0}; }},
    {"topk exponential 0", [](Options& o) { o.topk = true, o.topk_step = {"exponential", 0}; }},
    {"topk exponential 1", [](Options& o) { o.topk = true, o.topk_step = {"exponential", 1}; }},
    {"gain monotonic 0", [](Options& o) { o.gain = true, o.gain_step = {"monotonic", 0}; }},
    {"gain exponential 0", [](Options& o) { o.gain = true, o.gain_step = {"exponential", 0}; }},
    {"gain exponential 1", [](Options& o) { o.gain = true, o.gain_step = {"exponential", 1}; }},
    // The search replaces the scale by the smallest positive gap of its
    // first pass when it met one, which may be a rounding difference: only
    // geometric steps then reach a real gap in a few dozen passes.
    {"gain scale 0", [](Options& o) { o.gain = true, o.gain_step = {"exponential", 2}, o.gain_scale = 0.0; }},
    {"purity epsilon 0", [](Options& o) { o.purity = true, o.purity_epsilon = 0.0; }},
    {"purity epsilon negative", [](Options& o) { o.purity = true, o.purity_epsilon = -0.25; }},
    {"purity epsilon 1e-300", [](Options& o) { o.purity = true, o.purity_epsilon = 1e-300; }},
    {"purity epsilon NaN", [](Options& o) { o.purity = true, o.purity_epsilon = std::nan(""); }},
    {"purity min_purity -inf", [](Options& o) { o.purity = true, o.min_purity = -inf; }},
};
constexpr std::size_t n_degenerate = std::size(degenerate_rules);

// Random accelerations, depth and support, without any rule.
Options options_without_rules(std::mt19937_64& rng) {
    Options o = random_options(rng);
    o.discrepancy = o.gain = o.topk = o.restart = o.purity = false;
    return o;
}

// Score gaps exist only where every node sorts its candidates by a real
// heuristic; elsewhere the gain rule cuts nothing.
void let_the_gain_rule_cut(Options& o, std::mt19937_64& rng) {
    o.always_sort = true;
    o.heuristic = heuristic_names[std::uniform_int_distribution<int>(1, 3)(rng)];
}

void check_ended(rules::SearchStatus status, const std::string& where, Tally& tally) {
    if (status == rules::SearchStatus::BudgetExhausted || status == rules::SearchStatus::TimeLimit) {
        tally.fail(where + ": the passes did not end (status " + std::to_string(static_cast<int>(status)) + ")");
    }
}

TEST(DL85Oracle, EachDegenerateRelaxationAloneEndsOptimal) {
    Tally tally;
    for (std::uint64_t seed = 6000000; seed < 6000000 + data_sets(400); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        for (const Degenerate& rule : degenerate_rules) {
            Options o = options_without_rules(rng);
            rule.set(o);
            if (o.gain) {
                let_the_gain_rule_cut(o, rng);
            }
            check_ended(check_one(data, o, seed, tally), describe(o, seed) + " (" + rule.name + ")", tally);
        }
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

TEST(DL85Oracle, DegenerateRelaxationsTogetherEndOptimal) {
    Tally tally;
    for (std::uint64_t seed = 7000000; seed < 7000000 + data_sets(3000); ++seed) {
        std::mt19937_64 rng(seed);
        const oracle::Dataset data = random_data(rng);
        Options o = options_without_rules(rng);
        // One degenerate setting of each kind of rule, in table order.
        const std::size_t kinds[][2] = {{0, 3}, {3, 6}, {6, 10}, {10, n_degenerate}};
        std::string names;
        for (const auto& [first, end] : kinds) {
            const Degenerate& rule = degenerate_rules[std::uniform_int_distribution<std::size_t>(first, end - 1)(rng)];
            rule.set(o);
            names += std::string(" ") + rule.name;
        }
        if (std::bernoulli_distribution(0.5)(rng)) {
            let_the_gain_rule_cut(o, rng);
        }
        check_ended(check_one(data, o, seed, tally), describe(o, seed) + " (" + names + ")", tally);
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.runs << " fits";
}

// A stuck discrepancy bound of 0 cuts the only zero-error tree of depth 2;
// the passes must go on until it is found.
TEST(DL85Oracle, StuckDiscrepancyBoundStillFindsTheZeroErrorTree) {
    const oracle::Dataset data = table(3, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}}, {0, 0, 0, 1});
    Options o;
    o.max_depth = 2;
    o.fast_d2 = false;
    o.discrepancy = true;
    o.discrepancy_step = {"monotonic", 0};
    ASSERT_EQ(BruteForce(data, 1, misclassification).optimum(2), 0.0);
    auto cover = oracle::make_cover(data);
    DL85 search = make_search(o);
    const FitOutcome outcome = fit(search, cover);
    EXPECT_EQ(tree_error(search.tree()), 0.0);
    EXPECT_EQ(outcome.status, rules::SearchStatus::Optimal);
    EXPECT_EQ(check_tree(search.tree(), data, 2, 1, misclassification), std::nullopt);
}

}  // namespace
}  // namespace dl85_oracle

