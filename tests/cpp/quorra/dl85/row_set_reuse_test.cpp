// The row-set table must change nothing but the time: a search whose depth-2
// solver scores with the native count (answers reused by row set) and one
// whose solver gets the same count behind a wrapper (every node solved) give
// the same tree, error, status and statistics, pass by pass and over a
// second fit of the same object, on small random data (one word of rows and
// several) where many itemsets cover the same rows.
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/dl85/dl85_fixture.hpp"

namespace dl85_oracle {
namespace {

class WrappedMisclassification final : public errors::ErrorWrapper {
public:
    [[nodiscard]] errors::ErrorResult compute(std::span<const std::uint64_t> counts) const override {
        return errors::classification_error(counts);
    }
};

// make_search(o) with the solver's count behind the wrapper.
DL85 make_wrapped_search(const Options& o) {
    DL85Builder builder = DL85Builder()
                              .with_max_depth(o.max_depth)
                              .with_min_sup(o.min_sup)
                              .with_max_error(o.max_error)
                              .with_time_limit(o.time_limit)
                              .with_always_sort(o.always_sort)
                              .with_fast_d2(o.fast_d2)
                              .with_similarity_lb(o.similarity_lb)
                              .with_dynamic_branching(o.dynamic_branching)
                              .with_cache(std::make_unique<quorra::caching::trie::Trie>())
                              .with_heuristic(make_heuristic(o.heuristic))
                              .with_depth2_search(
                                  std::make_unique<DL85::ErrorMinimizer>(std::make_unique<WrappedMisclassification>()));
    if (o.discrepancy) {
        builder = std::move(builder).add_branch_rule(std::make_unique<rules::DiscrepancyRule>(
            std::make_unique<rules::Monotonic>(1), std::numeric_limits<std::uint64_t>::max(), 0));
    }
    auto built = std::move(builder).with_error_function(std::make_unique<errors::NativeError>()).build();
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

void expect_same_statistics(const DL85& a, const DL85& b) {
    const auto& x = a.statistics();
    const auto& y = b.statistics();
    EXPECT_EQ(x.cache_size, y.cache_size);
    EXPECT_EQ(x.cache_hits, y.cache_hits);
    EXPECT_EQ(x.restarts, y.restarts);
    EXPECT_EQ(x.sibling_pruning, y.sibling_pruning);
    EXPECT_EQ(x.search_space_size, y.search_space_size);
    EXPECT_EQ(x.error, y.error);
    EXPECT_EQ(x.n_features, y.n_features);
    EXPECT_EQ(x.n_samples, y.n_samples);
}

TEST(RowSetReuse, SameTreesStatusesAndStatisticsAsSolvingEveryNode) {
    std::uint64_t reused = 0;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        std::mt19937_64 rng(seed);
        // Every other set spans several words of rows.
        const oracle::Dataset data =
            seed % 2 == 0 ? random_data(rng)
                          : oracle::random_dataset(rng, std::uniform_int_distribution<std::size_t>(65, 300)(rng),
                                                   std::uniform_int_distribution<std::size_t>(3, 9)(rng),
                                                   std::uniform_int_distribution<std::size_t>(2, 3)(rng),
                                                   std::uniform_real_distribution<double>(0.2, 0.8)(rng));
        Options o;
        o.fast_d2 = true;
        o.max_depth = std::uniform_int_distribution<std::uint64_t>(2, 5)(rng);
        o.min_sup = std::uniform_int_distribution<std::uint64_t>(0, 3)(rng);
        o.similarity_lb = std::bernoulli_distribution(0.5)(rng);
        o.dynamic_branching = std::bernoulli_distribution(0.5)(rng);
        o.always_sort = std::bernoulli_distribution(0.5)(rng);
        o.heuristic = std::bernoulli_distribution(0.5)(rng) ? "information_gain" : "none";
        // A relaxable rule that is no clock: several passes, the same in both.
        o.discrepancy = std::bernoulli_distribution(0.3)(rng);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " depth " << o.max_depth << " min_sup " << o.min_sup
                                        << " discrepancy " << o.discrepancy);

        auto cover_a = oracle::make_cover(data);
        auto cover_b = oracle::make_cover(data);
        DL85 by_rows = make_search(o);
        DL85 every_node = make_wrapped_search(o);
        for (int fit_number = 0; fit_number < 2; ++fit_number) {
            for (int pass = 0; pass < 50; ++pass) {
                const auto a = by_rows.partial_fit(cover_a);
                const auto b = every_node.partial_fit(cover_b);
                ASSERT_EQ(a.first, b.first);
                ASSERT_EQ(a.second, b.second);
                ASSERT_EQ(by_rows.tree(), every_node.tree());
                expect_same_statistics(by_rows, every_node);
                if (a.second != rules::SearchStatus::BudgetExhausted) {
                    break;
                }
            }
        }
        EXPECT_EQ(every_node.depth2_counts().reused, 0U);
        EXPECT_EQ(by_rows.depth2_counts().solved + by_rows.depth2_counts().reused,
                  every_node.depth2_counts().solved);
        reused += by_rows.depth2_counts().reused;
    }
    // The comparison means something only if answers were reused.
    EXPECT_GT(reused, 300U);
}

}  // namespace
}  // namespace dl85_oracle
