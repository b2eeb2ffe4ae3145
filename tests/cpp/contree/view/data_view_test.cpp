// Data views: root and split against views rebuilt from scratch on random
// data (positions, candidates, class counts, Gini orders), and the small
// cases whose numbers are worth pinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/data/view/gini.hpp"
#include "platform/invariant.hpp"

namespace {

using contree::data::dataset::Dataset;
using contree::data::view::DataView;

// Values run row by row, with `features` numbers per row. The check inside is an EXPECT because
// the ASSERT macros return without a value and cannot be used in a function that returns one.
Dataset make_dataset(const std::vector<double>& values, std::uint64_t features, const std::vector<std::uint64_t>& labels) {
    auto d = Dataset::from_rows(values, features, labels);
    EXPECT_TRUE(d.has_value());
    return std::move(*d);
}

// Spans have no equality operator, so they are copied into vectors for comparison.
std::vector<std::uint64_t> to_vector(std::span<const std::uint64_t> s) { return {s.begin(), s.end()}; }

// Gini of a cut written straight from its definition.
double plain_gini(const std::vector<std::uint64_t>& classes, std::uint64_t s, std::uint64_t labels) {
    // The classes come in the feature's sorted order, and `s` is how many of them go left.
    const std::uint64_t n = classes.size();
    auto side = [&](std::uint64_t from, std::uint64_t to) {
        // An empty side would divide by zero below, so it gets the worst score, 1.0.
        if (to == from || labels == 0) {
            return 1.0;
        }
        double g = 1.0;
        for (std::uint64_t c = 0; c < labels; ++c) {
            const auto count = static_cast<double>(std::count(classes.begin() + from, classes.begin() + to, c));
            // The squares are subtracted one class at a time, in class order. The result is later
            // compared with the view's for exact equality, so another order or a rearranged
            // formula could differ in the last bit and fail.
            g -= (count / static_cast<double>(to - from)) * (count / static_cast<double>(to - from));
        }
        return g;
    };
    // Each side is weighted by its size. For classes 0, 0, 1, 1 cut at 1, the left side is pure
    // and gives 0, the right gives 1 - 1/9 - 4/9 = 4/9, and the whole is (0 * 1 + 4/9 * 3) / 4 =
    // 1/3.
    return (side(0, s) * static_cast<double>(s) + side(s, n) * static_cast<double>(n - s)) / static_cast<double>(n);
}

// Checks `view` against the view of `rows` (in the dataset's row numbers)
// built from scratch.
void expect_view_of(const DataView& view, const Dataset& d, const std::vector<bool>& rows, bool gini) {
    const std::uint64_t features = d.n_features();
    std::uint64_t size = 0;
    std::vector<std::uint64_t> counts(d.num_labels, 0);
    // Any feature would do for counting, since each one holds every row once, with its row number
    // and class. Only the order differs between features.
    for (const auto& p : d.feature_data[0]) {
        if (rows[p.index]) {
            ++size;
            ++counts[p.class_index()];
        }
    }
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(view.instances.test(r), rows[r]);
    }
    EXPECT_EQ(view.size(), size);
    // `count` is the number of rows in the view, while `size` is the number of rows in the whole
    // dataset and stays the same after every split.
    EXPECT_EQ(view.instances.count, size);
    EXPECT_EQ(view.instances.size, d.n_rows());
    EXPECT_EQ(view.n_rows, d.n_rows());
    EXPECT_EQ(view.label_counts, counts);
    EXPECT_EQ(view.use_heuristic, gini);
    // Stops here on a mismatch, because the loop below indexes the positions by feature.
    ASSERT_EQ(view.positions.size(), features);
    std::vector<std::pair<double, std::uint64_t>> order;
    for (std::uint64_t f = 0; f < features; ++f) {
        std::vector<std::uint64_t> positions;
        std::vector<std::uint64_t> classes;
        // Positions refer to the dataset's sorted list of the feature, not to row numbers. Walking
        // that list upwards and keeping the rows of the view gives them in ascending order of
        // value.
        for (std::uint64_t p = 0; p < d.n_rows(); ++p) {
            if (rows[d.feature_data[f][p].index]) {
                positions.push_back(p);
                classes.push_back(d.feature_data[f][p].class_index());
            }
        }
        EXPECT_EQ(to_vector(view.positions[f]), positions) << "feature " << f;
        std::vector<std::uint64_t> splits;
        // A candidate `k` means that the first `k` rows of the view go left. Starting at 1 and
        // stopping before the size keeps both sides non-empty.
        for (std::uint64_t k = 1; k < positions.size(); ++k) {
            // Compares ranks and not values, so a run of nearly equal values sharing one rank is
            // never cut in the middle.
            if (d.feature_data[f][positions[k]].unique_value_index !=
                d.feature_data[f][positions[k - 1]].unique_value_index) {
                splits.push_back(k);
            }
        }
        EXPECT_EQ(to_vector(view.split_indices[f]), splits) << "feature " << f;
        std::vector<std::uint64_t> by_gini;
        // 1.0 is the neutral score: it remains when the heuristic is off or the feature has no
        // candidates.
        double best = 1.0;
        if (gini) {
            std::vector<std::pair<double, std::uint64_t>> scored;
            for (std::uint64_t j = 0; j < splits.size(); ++j) {
                // Stores the place `j` in the list of candidates, not the cut `k` itself, because
                // that is what the view keeps per feature.
                scored.emplace_back(plain_gini(classes, splits[j], d.num_labels), j);
                best = std::min(best, scored.back().first);
            }
            // Must be stable: candidates with the same score keep their ascending order, and the
            // view promises the same.
            std::stable_sort(scored.begin(), scored.end(), [](auto& a, auto& b) { return a.first < b.first; });
            for (auto& s : scored) {
                by_gini.push_back(s.second);
            }
        }
        EXPECT_EQ(to_vector(view.heuristics.per_feature[f]), by_gini) << "feature " << f;
        order.emplace_back(best, f);
    }
    if (gini) {
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    // Compares the scores as exact doubles along with the feature numbers, so this also checks the
    // arithmetic of the view.
    EXPECT_EQ(view.heuristics.order, order);
}

TEST(DataView, SplitsMatchViewsRebuiltFromScratch) {
    std::mt19937_64 random(2024);
    // Chosen to make ties likely: negative and positive zero compare equal, and 1e-16 lies very
    // close to both.
    const std::vector<double> grid{-1.0, -0.0, 0.0, 1e-16, 0.5, 1.0, 2.0};
    for (int round = 0; round < 300; ++round) {
        // From 1 to 40 rows, 1 to 4 features and 1 to 3 classes, so single-row and single-class
        // data occur too.
        const std::uint64_t n = 1 + random() % 40;
        const std::uint64_t features = 1 + random() % 4;
        const std::uint64_t classes = 1 + random() % 3;
        std::vector<double> values(n * features);
        for (double& v : values) {
            v = random() % 2 ? grid[random() % grid.size()] : static_cast<double>(random() % 10);
        }
        std::vector<std::uint64_t> labels(n);
        for (auto& l : labels) {
            // Keeps each label below the number of rows as well as the number of classes: a
            // dataset of one row gets only label 0.
            l = random() % std::min(classes, n);
        }
        const Dataset d = make_dataset(values, features, labels);
        const bool gini = random() % 2 == 0;
        const DataView root = DataView::root(d, gini);
        expect_view_of(root, d, std::vector<bool>(n, true), gini);
        // Split twice more, at random features and cut points (0 and the
        // full size included), checking every view made.
        std::vector<std::pair<DataView, std::vector<bool>>> frontier;
        frontier.emplace_back(root, std::vector<bool>(n, true));
        for (int level = 0; level < 2; ++level) {
            std::vector<std::pair<DataView, std::vector<bool>>> next;
            for (auto& [view, rows] : frontier) {
                const std::uint64_t f = random() % features;
                // Adding 1 makes the full size a possible cut and also avoids a modulus of zero,
                // as the first level can produce an empty view. That view then gets `k` = 0 and
                // splits into two empty ones.
                const std::uint64_t k = random() % (view.size() + 1);
                auto [left, right] = DataView::split(view, f, k);
                std::vector<bool> left_rows(n, false);
                // The right side starts with all rows of the parent and loses each row that goes
                // left, so the two sets always divide the parent between them.
                std::vector<bool> right_rows = rows;
                const auto list = view.positions[f];
                for (std::uint64_t i = 0; i < k; ++i) {
                    // Takes two steps: the view's list gives a position in the feature's sorted
                    // data, and the point found there gives the row number.
                    const std::uint64_t r = d.feature_data[f][list[i]].index;
                    left_rows[r] = true;
                    right_rows[r] = false;
                }
                {
                    SCOPED_TRACE("left");
                    expect_view_of(left, d, left_rows, gini);
                }
                {
                    SCOPED_TRACE("right");
                    expect_view_of(right, d, right_rows, gini);
                }
                // The children may be moved from only now, after both have been checked.
                next.emplace_back(std::move(left), left_rows);
                next.emplace_back(std::move(right), right_rows);
            }
            frontier = std::move(next);
        }
        // Failures inside the helper do not end this test, so it stops here at the first bad round
        // and names it, rather than flooding the output with later ones.
        if (HasFailure()) {
            FAIL() << "round " << round;
        }
    }
}

TEST(DataView, EqualValuesAreNoCandidate) {
    const Dataset d = make_dataset({1.0, 1.0, 2.0, 3.0}, 1, {0, 0, 0, 0});
    const DataView root = DataView::root(d, false);
    // Cut 1 would fall between the two values of 1.0 and is left out. Cuts 2 and 3 remain, before
    // 2.0 and before 3.0.
    EXPECT_EQ(to_vector(root.split_indices[0]), (std::vector<std::uint64_t>{2, 3}));
    // Two features per row: the first is 4.0 everywhere, the second is 1.0, 2.0, 3.0.
    const Dataset same = make_dataset({4.0, 1.0, 4.0, 2.0, 4.0, 3.0}, 2, {0, 1, 0});
    const DataView both = DataView::root(same, true);
    EXPECT_TRUE(both.split_indices[0].empty());
    EXPECT_TRUE(both.heuristics.per_feature[0].empty());
    // The feature without candidates sorts after the one with.
    EXPECT_EQ(both.heuristics.order[1], (std::pair<double, std::uint64_t>{1.0, 0}));
}

TEST(DataView, GiniValuesInClassOrder) {
    const Dataset d = make_dataset({1.0, 2.0, 3.0, 4.0}, 1, {0, 0, 1, 1});
    const DataView root = DataView::root(d, true);
    // The candidates are the cuts 1, 2 and 3. The middle one, index 1, separates the classes fully
    // and scores 0, so it comes first. The outer two would both be 1/3 in exact arithmetic.
    EXPECT_EQ(to_vector(root.heuristics.per_feature[0]), (std::vector<std::uint64_t>{1, 0, 2}));
    EXPECT_EQ(root.heuristics.order[0].first, 0.0);
    const auto [order, best] = DataView::compute_gini_for_all_splits(d.feature_data[0], root.positions[0],
                                                                     root.split_indices[0], root.label_counts, 2);
    EXPECT_EQ(best, 0.0);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 0, 2}));
    // The outer cuts differ in the last place.
    const std::vector<std::uint64_t> left1{1, 0}, right1{1, 2}, left3{2, 1}, right3{0, 1};
    // The same fractions are subtracted in a different order: 1 - 1/9 - 4/9 for the first cut and
    // 1 - 4/9 - 1/9 for the last. Rounding then puts the first one slightly lower. Summing in
    // another order would break these exact values.
    EXPECT_EQ(contree::data::view::weighted_gini(left1, right1, 1, 4), 0.3333333333333333);
    EXPECT_EQ(contree::data::view::weighted_gini(left3, right3, 3, 4), 0.33333333333333337);
}

TEST(DataView, EqualGiniKeepsLowerIndices) {
    // Two identical features: the same Gini, ascending feature order.
    const Dataset d = make_dataset({1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0}, 2, {0, 1, 0, 1});
    const DataView root = DataView::root(d, true);
    EXPECT_EQ(root.heuristics.order[0].second, 0U);
    EXPECT_EQ(root.heuristics.order[1].second, 1U);
    // The scores are exactly equal, so the order above is decided by the feature number alone.
    EXPECT_EQ(root.heuristics.order[0].first, root.heuristics.order[1].first);
}

TEST(DataView, WithoutHeuristicOrdersStayNeutral) {
    const Dataset d = make_dataset({3.0, 1.0, 1.0, 2.0, 2.0, 3.0}, 2, {0, 1, 1});
    const DataView root = DataView::root(d, false);
    // Puts a single row on the left, so the loop below also covers a child without any candidates.
    auto [left, right] = DataView::split(root, 0, 1);
    for (const DataView* v : std::initializer_list<const DataView*>{&root, &left, &right}) {
        ASSERT_EQ(v->heuristics.order.size(), 2U);
        // The root does have candidates for both features, but none is scored, so each feature
        // keeps 1.0 and the order is simply ascending.
        EXPECT_EQ(v->heuristics.order[0], (std::pair<double, std::uint64_t>{1.0, 0}));
        EXPECT_EQ(v->heuristics.order[1], (std::pair<double, std::uint64_t>{1.0, 1}));
        EXPECT_TRUE(v->heuristics.per_feature[0].empty() && v->heuristics.per_feature[1].empty());
    }
}

TEST(DataView, SplitRoutesOtherFeaturesByRow) {
    // Feature 0 sends rows 0 and 2 left; feature 1 holds 1, 2, 3, 4 on rows
    // 0, 1, 2, 3, so its children get 1, 3 and 2, 4.
    const Dataset d = make_dataset({0.0, 1.0, 5.0, 2.0, 0.0, 3.0, 5.0, 4.0}, 2, {0, 1, 0, 1});
    const DataView root = DataView::root(d, true);
    // Sorted by feature 0, the two zeros come first, so a cut of 2 sends exactly their rows left.
    auto [left, right] = DataView::split(root, 0, 2);
    auto values = [&](const DataView& v) {
        std::vector<double> out;
        for (std::uint64_t k = 0; k < v.size(); ++k) {
            // Reads the k-th smallest value of feature 1 among the rows of this view. One size
            // serves for all features, since each lists the same rows.
            out.push_back(v.point(1, k).value);
        }
        return out;
    };
    EXPECT_EQ(values(left), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(values(right), (std::vector<double>{2.0, 4.0}));
    // Cuts are counted within the child, not the parent: each child has two rows, so its one
    // candidate is 1.
    EXPECT_EQ(to_vector(left.split_indices[1]), std::vector<std::uint64_t>{1});
    EXPECT_EQ(to_vector(right.split_indices[1]), std::vector<std::uint64_t>{1});
    EXPECT_EQ(left.label_counts, (std::vector<std::uint64_t>{2, 0}));
    // k = 1: one row, no candidate anywhere.
    auto [one, rest] = DataView::split(root, 1, 1);
    EXPECT_EQ(one.size(), 1U);
    EXPECT_TRUE(one.split_indices[0].empty() && one.split_indices[1].empty());
    // Row 0 has the smallest value of feature 1, and its label is 0.
    EXPECT_EQ(one.label_counts, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(rest.size(), 3U);
}

TEST(DataView, SplitRefusesAFeatureOrCutOutsideTheView) {
    const Dataset d = make_dataset({1.0, 2.0}, 1, {0, 1});
    const DataView root = DataView::root(d, false);
    EXPECT_THROW((void)DataView::split(root, 1, 1), platform::BrokenInvariant);
    // The view has two rows, so a cut of 3 is out of range. A cut of 2 would be accepted, leaving
    // the right side empty.
    EXPECT_THROW((void)DataView::split(root, 0, 3), platform::BrokenInvariant);
}

}  // namespace
