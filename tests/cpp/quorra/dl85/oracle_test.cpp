// The DL8.5 search against a brute-force search over all trees, on thousands
// of small random data sets and over the option grid: whenever a fit ends
// without a cut, its error is the optimum; the read-out tree always routes
// the rows to exactly the errors it reports and respects depth and min_sup;
// a second fit of the same object gives the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
      << (o.topk ? " topk" : "") << (o.restart ? " restart" : "") << (o.purity ? " purity" : "")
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

// One fit and its checks against the brute-force optimum.
void check_one(const oracle::Dataset& data, const Options& o, std::uint64_t seed, Tally& tally) {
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
            return;
        }
        // An uncut pass's own bookkeeping agrees with the tree it reads out;
        // +infinity means that nothing beat the root leaf.
        const bool root_leaf = search.tree().nodes.size() == 1 && !search.tree().nodes[0].test;
        if (best < o.max_error && outcome.pass_error != got && !(outcome.pass_error == inf && root_leaf)) {
            tally.fail(where + ": pass returned " + std::to_string(outcome.pass_error) + ", tree error " +
                       std::to_string(got));
            return;
        }
        if (!(best < o.max_error)) {
            // No tree beats the bound: the read-out says so.
            const auto& root = search.tree().nodes.at(0);
            if (root.error != inf || root.test || root.value || search.tree().nodes.size() != 1) {
                tally.fail(where + ": a tree reported although none beats max_error");
                return;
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

}  // namespace
}  // namespace dl85_oracle

