// The buffer form of the split-validity filter against a brute force over
// the rows of random covers, with and without candidates and an excluded
// feature, under branches; the buffer's earlier contents never leak in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/make_cover.hpp"

namespace {

using quorra::algorithms::common::utils::find_valid_split_attributes;
using quorra::algorithms::common::utils::find_valid_split_attributes_into;
using quorra::cover::make_item;

TEST(ValidSplitInto, MatchesABruteForceAndTheVectorForm) {
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        // Between 0 and 89 rows: with none, both counts are 0 for each feature, and above 64 the
        // rows no longer fit one 64-bit word.
        const std::size_t n_rows = rng() % 90;
        // At least one feature, so the `% n_features` draws and the branch on feature 0 are
        // defined.
        const std::size_t n_features = 1 + rng() % 6;
        std::vector<std::vector<int>> rows(n_rows, std::vector<int>(n_features));
        for (auto& row : rows) {
            for (int& v : row) v = static_cast<int>(rng() % 2);
        }
        auto cover = quorra_test::make_cover(rows, n_features);
        // Under a branch on feature 0 = 1 every other trial.
        std::vector<bool> covered(n_rows, true);
        if (trial % 2 == 1) {
            cover.branch_on(make_item(0, true));
            // Mirrors the branch by hand. Feature 0 then has no zeros left, so it passes only when
            // min_support is 0.
            for (std::size_t r = 0; r < n_rows; ++r) covered[r] = rows[r][0] == 1;
        }
        // Ranges over 0 to 3; at 0 every feature but the excluded one is valid, even on an empty
        // cover.
        const std::uint64_t min_support = rng() % 4;
        std::vector<std::uint64_t> candidates;
        const std::size_t n_candidates = 1 + rng() % 8;  // repeats allowed
        for (std::size_t i = 0; i < n_candidates; ++i) candidates.push_back(rng() % n_features);
        const std::optional<std::uint64_t> exclude =
            rng() % 2 == 0 ? std::nullopt : std::optional<std::uint64_t>(rng() % n_features);
        auto valid = [&](std::uint64_t f) {
            if (exclude && f == *exclude) return false;
            std::uint64_t ones = 0, zeros = 0;
            for (std::size_t r = 0; r < n_rows; ++r) {
                // The conditional yields one of the two counters itself, so += 1 changes that
                // counter.
                if (covered[r]) (rows[r][f] != 0 ? ones : zeros) += 1;
            }
            return ones >= min_support && zeros >= min_support;
        };
        std::vector<std::uint64_t> expected_all, expected_some;
        for (std::uint64_t f = 0; f < n_features; ++f) {
            if (valid(f)) expected_all.push_back(f);
        }
        // Follows the candidates' own order and keeps repeats: {2, 0, 2} with both valid expects
        // {2, 0, 2}, not {0, 2}.
        for (const std::uint64_t f : candidates) {
            if (valid(f)) expected_some.push_back(f);
        }
        // Features stop at 5, so any of these values left in the buffer would break the
        // comparison.
        std::vector<std::uint64_t> out{99, 98, 97};
        find_valid_split_attributes_into(cover, min_support, std::nullopt, exclude, out);
        ASSERT_EQ(out, expected_all) << trial;
        // The buffer still holds the previous call's answer, so this checks reuse as well.
        find_valid_split_attributes_into(cover, min_support, candidates, exclude, out);
        ASSERT_EQ(out, expected_some) << trial;
        ASSERT_EQ(find_valid_split_attributes(cover, min_support, candidates, exclude), expected_some) << trial;
        ASSERT_EQ(find_valid_split_attributes(cover, min_support, std::nullopt, exclude), expected_all) << trial;
    }
}

}  // namespace
