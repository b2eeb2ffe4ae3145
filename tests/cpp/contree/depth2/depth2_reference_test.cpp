// The fast depth-2 solver against the plain one (reference_depth2.hpp) on
// random nodes far larger than the brute force reaches: hundreds of rows,
// many ties, two to many classes (past the widths of the packed point
// layouts), min_sup 1 to 4, random bounds, gaps and records to beat, root
// and child views. The tree, the record and the counter must be identical,
// since the searches read all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/depth2/depth2_fixture.hpp"
#include "contree/depth2/reference_depth2.hpp"
#include "contree/search/oracle.hpp"

namespace {

using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::depth2::ConTreeDepth2;
using contree::caching::Entry;
using contree::data::view::DataView;
using namespace contree_test;

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

Problem random_node_data(std::mt19937_64& random) {
    const std::uint64_t shape = random() % 10;
    std::uint64_t classes = 2 + random() % 3;
    std::uint64_t n = 2 + random() % 120;
    if (shape == 0) {
        classes = 2 + random() % 12;
        n = 20 + random() % 400;
    } else if (shape == 1) {
        // More classes than a byte holds with its flag bit.
        classes = 129 + random() % 40;
        n = classes + random() % 200;
    }
    const std::uint64_t features = 1 + random() % 5;
    std::vector<double> values(n * features);
    for (std::uint64_t f = 0; f < features; ++f) {
        const std::uint64_t distinct = 1 + random() % (random() % 3 == 0 ? 4 : n);
        const bool near_equal = random() % 5 == 0;
        for (std::uint64_t r = 0; r < n; ++r) {
            const auto v = static_cast<double>(random() % distinct);
            values[r * features + f] = near_equal ? v * 1e-16 : v;
        }
    }
    // Labels that follow a feature now and then, so that good splits exist.
    std::vector<std::uint64_t> labels(n);
    const bool structured = random() % 2 == 0;
    for (std::uint64_t r = 0; r < n; ++r) {
        const auto follow = static_cast<std::uint64_t>(values[r * features] * 1e16) % classes;
        labels[r] = structured && random() % 4 != 0 ? follow % n : random() % std::min(classes, n);
    }
    return make_problem(std::move(values), features, std::move(labels));
}

TEST(ContinuousDepth2, SameTreeRecordAndCountsAsThePlainSolver) {
    std::mt19937_64 random(9021);
    int improved = 0;
    const int rounds = data_sets(3000);
    for (int round = 0; round < rounds; ++round) {
        const Problem p = random_node_data(random);
        const DataView root = DataView::root(p.dataset, false);
        DataView view = root;
        if (random() % 2 == 0 && root.size() >= 4) {
            const std::uint64_t f = random() % root.n_features();
            const std::uint64_t k = 1 + random() % (root.size() - 1);
            auto [left, right] = DataView::split(root, f, k);
            view = random() % 2 == 0 ? std::move(left) : std::move(right);
        }
        const std::uint64_t min_sup = 1 + random() % 4;
        const std::uint64_t max_gap = random() % 4 == 0 ? random() % 3 : 0;
        Entry record = leaf_record(p.dataset, view);
        const std::uint64_t ub = random() % 3 == 0 ? random() % (record.error + 2) : unbounded;
        if (random() % 5 == 0 && record.error > 0) {
            // A record that already holds a split to beat.
            record.error = random() % record.error;
            record.feature = random() % view.n_features();
            record.threshold = 0.5;
        }
        Entry expected_record = record;
        ConTreeStatistics expected_counts;
        const auto expected = reference::fit(view, min_sup, max_gap, expected_record, ub, expected_counts);
        ConTreeStatistics counts;
        const auto tree = ConTreeDepth2::fit(view, min_sup, max_gap, record, ub, counts);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", rows " << view.size() << ", classes "
                                          << p.dataset.num_labels << ", min_sup " << min_sup << ", ub " << ub
                                          << ", max_gap " << max_gap);
        ASSERT_EQ(record, expected_record);
        ASSERT_EQ(counts.specialized_solver_calls, expected_counts.specialized_solver_calls);
        ASSERT_EQ(tree, expected);
        improved += record.feature != Entry::none;
    }
    EXPECT_GT(improved, rounds / 3);
}

TEST(ContinuousDepth2, LargeNodesMatchThePlainSolver) {
    // Past 16383 rows two-class points no longer fit 16-bit words, and at
    // the edge they just do: both layouts, and three classes on as many
    // rows, meet the plain solver. So do the bit planes of up to 32 classes
    // and the tags beyond, at the edge between them.
    std::mt19937_64 random(77);
    for (const auto& [n, classes, min_sup] : std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>{
             {17000, 2, 1}, {17000, 2, 3}, {20000, 3, 1}, {16383, 2, 1}, {16384, 2, 2}, {5000, 7, 3},
             {3000, 32, 1}, {3000, 33, 2}}) {
        const std::uint64_t features = 2;
        std::vector<double> values(n * features);
        std::vector<std::uint64_t> labels(n);
        for (std::uint64_t r = 0; r < n; ++r) {
            values[r * features] = static_cast<double>(random() % 400);
            values[r * features + 1] = static_cast<double>(random() % 60);
            const bool noisy = random() % 5 == 0;
            labels[r] = noisy ? random() % classes : (values[r * features] < 200) == (values[r * features + 1] < 30);
        }
        const Problem p = make_problem(std::move(values), features, std::move(labels));
        const DataView view = DataView::root(p.dataset, false);
        Entry record = leaf_record(p.dataset, view);
        Entry expected_record = record;
        ConTreeStatistics expected_counts;
        const auto expected = reference::fit(view, min_sup, 0, expected_record, unbounded, expected_counts);
        ConTreeStatistics counts;
        const auto tree = ConTreeDepth2::fit(view, min_sup, 0, record, unbounded, counts);
        SCOPED_TRACE(::testing::Message() << "rows " << n << ", classes " << classes << ", min_sup " << min_sup);
        EXPECT_EQ(record, expected_record);
        EXPECT_EQ(counts.specialized_solver_calls, expected_counts.specialized_solver_calls);
        EXPECT_EQ(tree, expected);
        EXPECT_LT(record.error, leaf_record(p.dataset, view).error);
    }
}

}  // namespace
