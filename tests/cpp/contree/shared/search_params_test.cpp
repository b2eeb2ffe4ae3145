// The parameter check with its messages in order, the search error texts,
// the child parameter blocks, the status texts and the clock reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/elapsed_time.hpp"
#include "contree/algorithms/shared/statistics.hpp"
#include "contree/algorithms/validate.hpp"
#include "contree/common/outcome/search_error.hpp"
#include "contree/data/dataset/dataset.hpp"

namespace {

using contree::algorithms::SearchParams;
using contree::algorithms::validate;
using contree::common::outcome::SearchError;
using contree::data::dataset::Dataset;
using contree::data::dataset::DatasetError;

// Builds n rows of one feature with the distinct values 0 to n-1, already ascending, all labelled
// 0. The outcome of from_rows is dereferenced unchecked, so n must be a count it accepts; the
// tests here use 1, 3 and 4.
Dataset rows(std::uint64_t n) {
    std::vector<double> values(n);
    std::vector<std::uint64_t> labels(n, 0);
    for (std::uint64_t i = 0; i < n; ++i) {
        values[i] = static_cast<double>(i);
    }
    return *Dataset::from_rows(values, 1, labels);
}

// Each case feeds one data set and one pair of limits to validate and compares the whole message.
// Cases that break two rules at once pin the order of the checks: data before min_sup, min_sup
// before max_time.
TEST(Validate, ChecksInOrderWithTheirMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Starts from an accepted data set and clears one flag, so a refusal can come from that flag
    // alone.
    Dataset unprepared = rows(4);
    unprepared.indexed = false;
    Dataset unsorted = rows(4);
    unsorted.sorted = false;
    // Two feature lists that hold no values: the feature count is not zero, yet there are still no
    // instances.
    Dataset no_rows;
    no_rows.feature_data.resize(2);
    struct Case {
        const char* name;
        Dataset data;
        std::uint64_t min_sup;
        double max_time;
        std::string text;  // empty: accepted
    };
    // A split needs min_sup rows on both sides, so 2 of 4 rows passes while 3 of 4 would need 6.
    // Doubling 2^63 wraps to 0 in 64 bits, so that case catches a check written as 2 * min_sup >
    // n. NaN compares false with everything, so a plain max_time <= 0 test would let it through.
    const std::vector<Case> cases = {
        {"no features, min_sup 0", Dataset{}, 0, 1.0, "the dataset has no instances"},
        {"empty feature lists", no_rows, 1, 1.0, "the dataset has no instances"},
        {"not indexed", unprepared, 0, 1.0,
         "the dataset has not been sorted and indexed; build it with Dataset::from_rows or DataReader"},
        {"not sorted", unsorted, 1, 1.0,
         "the dataset has not been sorted and indexed; build it with Dataset::from_rows or DataReader"},
        {"min_sup 0", rows(4), 0, 1.0, "invalid min_sup: must be at least 1"},
        {"half of an even count", rows(4), 2, 1.0, ""},
        {"one more than half", rows(4), 3, 1.0, "invalid min_sup: 3 leaves no room for a split with n_samples=4"},
        {"two of three", rows(3), 2, 1.0, "invalid min_sup: 2 leaves no room for a split with n_samples=3"},
        {"2^63", rows(3), std::uint64_t{1} << 63, 1.0,
         "invalid min_sup: 9223372036854775808 leaves no room for a split with n_samples=3"},
        {"largest", rows(3), std::numeric_limits<std::uint64_t>::max(), 1.0,
         "invalid min_sup: 18446744073709551615 leaves no room for a split with n_samples=3"},
        {"one row, min_sup 1", rows(1), 1, 1.0, "invalid min_sup: 1 leaves no room for a split with n_samples=1"},
        {"min_sup before max_time", rows(4), 3, 0.0,
         "invalid min_sup: 3 leaves no room for a split with n_samples=4"},
        {"max_time 0", rows(4), 1, 0.0, "invalid max_time: must be a positive number of seconds"},
        {"max_time negative", rows(4), 1, -1.0, "invalid max_time: must be a positive number of seconds"},
        {"max_time nan", rows(4), 1, nan, "invalid max_time: must be a positive number of seconds"},
        {"max_time tiny", rows(4), 1, 1e-300, ""},
        {"max_time infinite", rows(4), 1, std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchParams params;
        params.min_sup = c.min_sup;
        params.max_time = c.max_time;
        const auto result = validate(params, c.data);
        if (c.text.empty()) {
            EXPECT_TRUE(result.has_value());
        } else {
            // Stops the test before error() is read from a result that holds none; the remaining
            // cases are then not run.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), c.text);
        }
    }
}

// A dataset error keeps its own text, while a tree error gains a prefix in front of the text it
// already has.
TEST(SearchErrorText, WrapsDatasetAndTreeErrors) {
    EXPECT_EQ(SearchError::no_features().message(), "the dataset has no features");
    EXPECT_EQ(SearchError::dataset(DatasetError::non_finite_value(2, 1)).message(),
              "row 2, feature 1: values must be finite");
    EXPECT_EQ(SearchError::invalid_tree(contree::tree::TreeError::empty()).message(),
              "the search produced an invalid tree: the tree is empty");
    EXPECT_EQ(SearchError::invalid_tree(contree::tree::TreeError::invalid_node(3, "a leaf must carry a label")).message(),
              "the search produced an invalid tree: node 3: a leaf must carry a label");
    const SearchError p = SearchError::invalid_parameter("min_sup", "must be at least 1");
    EXPECT_EQ(p.kind(), SearchError::Kind::InvalidParameter);
    EXPECT_EQ(p.name(), "min_sup");
    EXPECT_EQ(p.detail(), "must be at least 1");
}

TEST(SearchParamsBlock, ChildrenShareTheGapAndLoseALevel) {
    SearchParams root;
    root.depth = 3;
    root.max_gap = 7;
    root.min_sup = 2;
    const SearchParams child = root.child();
    EXPECT_EQ(child.depth, 2U);
    EXPECT_EQ(child.max_gap, 1U);  // 7 >> 2, the same for both children
    EXPECT_EQ(root.pruner_offset(), 5U);
    EXPECT_EQ(child.min_sup, 2U);
    // Offset and both shares never exceed the gap, up to the largest one;
    // no gap leaves everything exact.
    for (const std::uint64_t g : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
                                  std::uint64_t{4}, std::uint64_t{9}, std::numeric_limits<std::uint64_t>::max()}) {
        root.max_gap = g;
        EXPECT_EQ(root.pruner_offset() + 2 * root.child().max_gap, g) << g;
    }
    root.max_gap = 0;
    EXPECT_EQ(root.child().max_gap, 0U);
    EXPECT_EQ(root.pruner_offset(), 0U);
    // Children at depth 0 are leaves, solved exactly: the node keeps its
    // whole gap for its pruner.
    SearchParams low;
    low.depth = 1;
    low.max_gap = 6;
    EXPECT_EQ(low.child().max_gap, 0U);
    EXPECT_EQ(low.pruner_offset(), 6U);
    SearchParams leaf;
    leaf.depth = 0;
    EXPECT_EQ(leaf.child().depth, 0U);
}

TEST(ContinuousStatus, Texts) {
    using contree::algorithms::shared::ConTreeStatus;
    using contree::algorithms::shared::status_text;
    EXPECT_STREQ(status_text(ConTreeStatus::Optimal), "optimal");
    EXPECT_STREQ(status_text(ConTreeStatus::TimeLimit), "time_limit");
    EXPECT_STREQ(status_text(ConTreeStatus::BudgetExhausted), "budget_exhausted");
    EXPECT_STREQ(status_text(ConTreeStatus::ErrorBoundReached), "error_bound_reached");
}

TEST(ElapsedTime, NeverNegative) {
    const auto start = platform::now();
    EXPECT_GE(contree::algorithms::shared::elapsed_time(start), 0.0);
    // A start one hour ahead makes the raw difference negative, and the reading must then be
    // exactly 0.
    EXPECT_EQ(contree::algorithms::shared::elapsed_time(start + std::chrono::hours(1)), 0.0);
}

}  // namespace
