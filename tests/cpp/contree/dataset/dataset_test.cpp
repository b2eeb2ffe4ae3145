// Building datasets: the refusals in their order and texts, the sort by total
// order with ties in row order, and the neighbour-based rank tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "contree/data/dataset/dataset.hpp"

namespace {

using contree::data::DataPoint;
using contree::data::dataset::Dataset;
using contree::data::dataset::DatasetError;

// The tests feed row-major values, a feature count and one label per row to Dataset::from_rows,
// then check either the exact refusal or the sorted list kept for each feature. Tests of a single
// column go through build and sorted_of, which reduce the dataset to row indices and ranks in
// sorted order. The last test on random columns holds no expected lists: it checks each sorted
// entry against the raw input and against the entry before it. DataPoint's conversion of a label
// to a class is tested separately, without a dataset.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct RefusalCase {
    const char* name;
    std::vector<double> values;
    std::uint64_t n_features;
    std::vector<std::uint64_t> labels;
    DatasetError::Kind kind;
    std::string text;
};

TEST(Dataset, RefusalsComeInOrderWithTheirTexts) {
    // Some inputs pin the order of the checks. With 0 features and 2 labels the shape agrees (0
    // values), so only the check for no rows can refuse it. The NaN in row 0 loses to label 9 in
    // row 5, so every label is checked before the values. In the 3-feature case, inf is at index 2
    // (row 0, feature 2) and NaN at index 3 (row 1, feature 0); a column-by-column scan would
    // report the NaN first.
    const std::vector<RefusalCase> cases = {
        {"no labels", {}, 1, {}, DatasetError::Kind::NoRows, "the dataset has no rows"},
        {"rows but no features", {}, 0, {0, 0}, DatasetError::Kind::NoRows, "the dataset has no rows"},
        {"shape", {1, 2, 3}, 2, {0, 1}, DatasetError::Kind::ShapeMismatch, "3 values do not form 2 rows of 2 features"},
        {"label beyond the rows", {1, 2, 3}, 1, {0, 1, 3}, DatasetError::Kind::LabelOutOfRange,
         "row 2: label 3 in a dataset of 3 rows; labels must be a dense encoding starting at 0"},
        {"labels before values", {nan, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 9}, DatasetError::Kind::LabelOutOfRange,
         "row 5: label 9 in a dataset of 6 rows; labels must be a dense encoding starting at 0"},
        {"values row-major", {0, 0, inf, nan, 0, 0}, 3, {0, 1}, DatasetError::Kind::NonFiniteValue,
         "row 0, feature 2: values must be finite"},
        {"negative infinity", {0, -inf}, 1, {0, 1}, DatasetError::Kind::NonFiniteValue,
         "row 1, feature 0: values must be finite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Dataset::from_rows(c.values, c.n_features, c.labels);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().message(), c.text);
    }
}

TEST(Dataset, ShapeProductThatOverflowsIsAMismatch) {
    // 2^63 features of 2 rows would wrap to 0 values.
    const std::vector<double> values;
    const std::vector<std::uint64_t> labels{0, 1};
    const std::uint64_t features = std::uint64_t{1} << 63;
    const auto result = Dataset::from_rows(values, features, labels);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), DatasetError::shape_mismatch(0, 2, features));
    EXPECT_EQ(result.error().message(), "0 values do not form 2 rows of 9223372036854775808 features");
}

// Makes a one-feature dataset, one row per value; without labels every row gets class 0. The
// column must be one that from_rows accepts, so neither empty nor holding NaN or infinity.
Dataset build(const std::vector<double>& column, std::vector<std::uint64_t> labels = {}) {
    if (labels.empty()) {
        labels.assign(column.size(), 0);
    }
    auto result = Dataset::from_rows(column, 1, labels);
    // ASSERT_TRUE would not compile here, because it returns void from a function that returns a
    // Dataset.
    EXPECT_TRUE(result.has_value());
    return std::move(*result);
}

struct Sorted {
    std::vector<std::uint64_t> rows;
    std::vector<std::uint64_t> ranks;
};

// Reads feature 0 only. Entry k of both vectors belongs to sorted position k, not to row k.
Sorted sorted_of(const Dataset& d) {
    Sorted out;
    for (const DataPoint& p : d.feature_data[0]) {
        out.rows.push_back(p.index);
        out.ranks.push_back(p.unique_value_index);
    }
    return out;
}

TEST(Dataset, SortsByTotalOrderTiesInRowOrderAndRanksNeighbours) {
    // Doubles just above 1 are 2^-52 (about 2.2e-16) apart, those just below only 2^-53 (about
    // 1.1e-16). The first gap equals the tolerance and starts a new rank; the second is under it
    // and does not.
    const double next_after_one = std::nextafter(1.0, 2.0);
    const double below_one = std::nextafter(1.0, 0.0);
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<std::uint64_t> rows;
        std::vector<std::uint64_t> ranks;
    };
    // The tolerance is absolute and applies between sorted neighbours. 0, 1.5e-16 and 3.0e-16
    // share rank 0 although the ends are 3.0e-16 apart, while adjacent doubles near 1e308 differ
    // by far more than it. From the lowest double to 1e308 the difference overflows to infinity,
    // which must still count as a step.
    const std::vector<Case> cases = {
        {"duplicates keep row order", {3.0, 1.0, 3.0, 2.0}, {1, 3, 0, 2}, {0, 1, 2, 2}},
        {"minus zero first", {0.0, -0.0}, {1, 0}, {0, 0}},
        {"zeros among duplicates", {0.0, -0.0, 0.0, -0.0}, {1, 3, 0, 2}, {0, 0, 0, 0}},
        {"chain below the tolerance", {3.0e-16, 0.0, 1.5e-16}, {1, 2, 0}, {0, 0, 0}},
        {"chain across zero", {1.5e-16, -1.5e-16, -0.0, 0.0}, {1, 2, 3, 0}, {0, 0, 0, 0}},
        {"one and its successor", {next_after_one, 1.0}, {1, 0}, {0, 1}},
        {"below one and one share", {1.0, below_one}, {1, 0}, {0, 0}},
        {"largest magnitudes", {1.7976931348623157e308, -1.7976931348623157e308, 1e308, 1e308},
         {1, 2, 3, 0}, {0, 1, 1, 2}},
        {"near 1e308 neighbours differ", {std::nextafter(1e308, 0.0), 1e308}, {0, 1}, {0, 1}},
        {"single row", {5.0}, {0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = build(c.values);
        EXPECT_TRUE(d.sorted);
        EXPECT_TRUE(d.indexed);
        const Sorted s = sorted_of(d);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.ranks, c.ranks);
    }
}

TEST(Dataset, LongChainOfNearEqualValuesSharesOneRank) {
    // Each step is below the tolerance, the ends are far beyond it.
    std::vector<double> values;
    for (int i = 0; i < 100; ++i) {
        // The last of these is 99 * 2.0e-16 = 1.98e-14. Measuring from the start of the run
        // instead of from the neighbour would already open a new rank at i = 2 (4.0e-16).
        values.push_back(i * 2.0e-16);
    }
    values.push_back(1.0);
    const Sorted s = sorted_of(build(values));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(s.ranks[i], 0U);
    }
    EXPECT_EQ(s.ranks[100], 1U);
}

TEST(Dataset, KeepsLabelsAndCountsClassesFromTheLargest) {
    // Row-major with 2 features: feature 1 is 9.0, 8.0, 7.0, so its sorted list visits the rows in
    // the order 2, 1, 0.
    const std::vector<double> values{0.5, 9.0, 0.25, 8.0, 0.75, 7.0};
    const std::vector<std::uint64_t> labels{2, 0, 2};
    const auto d = Dataset::from_rows(values, 2, labels);
    ASSERT_TRUE(d.has_value());
    // The count is the largest label plus one, 2 + 1 = 3, not the number of distinct labels.
    EXPECT_EQ(d->num_labels, 3U);  // class 1 absent
    EXPECT_EQ(d->n_features(), 2U);
    EXPECT_EQ(d->n_rows(), 3U);
    const auto& f1 = d->feature_data[1];
    EXPECT_EQ(f1[0].index, 2U);
    EXPECT_EQ(f1[0].value, 7.0);
    EXPECT_EQ(f1[0].class_index(), 2U);
    EXPECT_EQ(f1[1].index, 1U);
    EXPECT_EQ(f1[1].class_index(), 0U);
}

TEST(DataPoint, ClassIndexTruncatesAndSaturates) {
    DataPoint p;
    // C++ leaves a plain cast to an unsigned integer undefined for -2.0, NaN and 1e30, so
    // class_index must settle these itself: the first two give 0, and 1e30, beyond 2^64, gives the
    // maximum.
    const std::vector<std::pair<double, std::uint64_t>> cases = {
        {3.0, 3}, {3.9, 3}, {-2.0, 0}, {nan, 0}, {1e30, std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& [label, expected] : cases) {
        p.label = label;
        EXPECT_EQ(p.class_index(), expected) << label;
    }
}

TEST(Dataset, RandomColumnsAreSortedAndRankedAsByDefinition) {
    // The fixed seed makes each run draw the same columns.
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator modulo 2^64 repeat after short periods, and callers take
        // small remainders, so only the top 31 bits are returned.
        return state >> 33;
    };
    // -1e-16 and 2e-16 are 3e-16 apart, so they share a rank only when the column also holds a
    // value between them, such as a zero.
    const std::vector<double> pool{-1e308, -1.0, -1e-16, -0.0, 0.0, 1e-16, 2e-16, 1.0, 1e308, -1.7976931348623157e308};
    for (int round = 0; round < 50; ++round) {
        // Small columns and large ones (which take the radix sort).
        const std::uint64_t n = round % 5 == 0 ? 256 + next() % 3000 : 1 + next() % 30;
        const std::uint64_t features = 1 + next() % 3;
        std::vector<double> values(n * features);
        for (double& v : values) {
            v = next() % 4 == 0 ? static_cast<double>(next() % 100000) / 7.0 - 5000.0 : pool[next() % pool.size()];
        }
        std::vector<std::uint64_t> labels(n);
        for (auto& l : labels) {
            // Staying below n keeps the label within the range from_rows accepts.
            l = next() % n;
        }
        const auto d = Dataset::from_rows(values, features, labels);
        ASSERT_TRUE(d.has_value());
        for (std::uint64_t f = 0; f < features; ++f) {
            const auto& points = d->feature_data[f];
            ASSERT_EQ(points.size(), n);
            // With n points and no row seen twice, the list is a permutation of the rows.
            std::vector<bool> seen(n, false);
            for (std::uint64_t p = 0; p < n; ++p) {
                const DataPoint& point = points[p];
                EXPECT_FALSE(seen[point.index]);
                seen[point.index] = true;
                // This comparison treats -0.0 and 0.0 as equal, so it does not check the sign of a
                // zero.
                EXPECT_EQ(point.value, values[point.index * features + f]);
                EXPECT_EQ(point.class_index(), labels[point.index]);
                if (p == 0) {
                    EXPECT_EQ(point.unique_value_index, 0U);
                    continue;
                }
                const DataPoint& prev = points[p - 1];
                ASSERT_FALSE(point.lt(prev));
                // When neither point is below the other they tie, and the earlier row must come
                // first.
                if (!prev.lt(point)) {
                    EXPECT_LT(prev.index, point.index);
                }
                // The comparison includes equality, so 1.0 and its successor, exactly 2^-52 apart,
                // get different ranks.
                const bool step = std::fabs(point.value - prev.value) >= 2.220446049250313e-16;
                // Ranks grow by at most one per position, so they run from 0 without gaps.
                EXPECT_EQ(point.unique_value_index, prev.unique_value_index + (step ? 1 : 0));
            }
        }
    }
}

}  // namespace
