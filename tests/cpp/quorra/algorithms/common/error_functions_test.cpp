// The default error function's ties and conversions, the native wrapper,
// and the fixed messages of the solvers' errors.
#include <gtest/gtest.h>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"

namespace {

using quorra::algorithms::common::errors::classification_error;
using quorra::algorithms::common::errors::ErrorResult;
using quorra::algorithms::common::errors::NativeError;
using quorra::algorithms::common::types::FitError;

// The error is the total minus the largest count, and the target is the last class holding that
// count. For 5, 1, 5, 0 the total is 11, so the error is 6 and the target is class 2, not 0. With
// all counts zero the last class still wins, while an empty list gives class 0.
TEST(ClassificationError, MajorityWithLastMaximumWinning) {
    struct Case {
        std::vector<std::uint64_t> counts;
        ErrorResult expected;
    };
    for (const auto& [counts, expected] : std::vector<Case>{
             {{}, {0.0, 0.0}},
             {{3, 5, 2}, {5.0, 1.0}},
             {{4, 4}, {4.0, 1.0}},
             {{0, 0, 0}, {0.0, 2.0}},
             {{7}, {0.0, 0.0}},
             {{5, 1, 5, 0}, {6.0, 2.0}},
             {{9, 2, 3}, {5.0, 0.0}},
         }) {
        EXPECT_EQ(classification_error(counts), expected) << ::testing::PrintToString(counts);
    }
}

TEST(ClassificationError, LargeCountsRoundToNearestDouble) {
    // 2^53 + 1 is the smallest positive integer that a double cannot hold; it rounds to 2^53.
    const std::uint64_t big = (1ULL << 53) + 1;
    const auto result = classification_error(std::vector<std::uint64_t>{big, 0, 1});
    // The subtraction must be done on integers and converted afterwards. In doubles the total
    // would be 2^53 + 2 and the maximum 2^53, giving an error of 2 instead of 1.
    EXPECT_EQ(result.error, static_cast<double>(big - big + 1));
    EXPECT_EQ(classification_error(std::vector<std::uint64_t>{1, big}).error, 1.0);
    EXPECT_EQ(classification_error(std::vector<std::uint64_t>{big + 2, big}).error, static_cast<double>(big));
}

// Returns the number of classes and a negative target, which the default function does not
// produce, so a wrapper that ignored its argument would be noticed.
ErrorResult fixed(std::span<const std::uint64_t> values) { return {static_cast<double>(values.size()), -1.5}; }

TEST(NativeError, CallsItsFunction) {
    // Built without an argument, the wrapper falls back to the majority rule: 3, 5, 2 gives error
    // 5 and class 1, as in the table above.
    const NativeError default_error;
    EXPECT_EQ(default_error.compute(std::vector<std::uint64_t>{3, 5, 2}), (ErrorResult{5.0, 1.0}));
    const NativeError custom(&fixed);
    EXPECT_EQ(custom.compute(std::vector<std::uint64_t>{1, 2, 3, 4}), (ErrorResult{4.0, -1.5}));
}

TEST(FitError, Messages) {
    EXPECT_EQ(FitError::invalid_depth(3).message(), "Invalid depth: 3");
    // The largest 64-bit value must be printed in full; passing it through a signed type would
    // show -1.
    EXPECT_EQ(FitError::invalid_depth(18446744073709551615ULL).message(), "Invalid depth: 18446744073709551615");
    EXPECT_EQ(FitError::invalid_min_support(0).message(), "Invalid minimum support threshold: 0");
    EXPECT_EQ(FitError::empty_candidates().message(), "Empty candidates list found");
    EXPECT_EQ(FitError::algorithm_failure().message(), "Error in algorithm execution");
    EXPECT_EQ(FitError::insufficient_data().message(), "Insufficient data for training");
    EXPECT_EQ(FitError::empty_tree().message(), "Search produced an empty tree");
    // Pins the number behind the kind, so inserting or reordering kinds before this one makes the
    // test fail.
    EXPECT_EQ(static_cast<int>(FitError::empty_tree().kind()), 5);
    EXPECT_EQ(FitError::invalid_depth(7).payload(), 7U);
}

}  // namespace
