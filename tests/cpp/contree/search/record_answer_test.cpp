// A node whose complete search missed a bound is answered from its record
// when it comes back under a bound its record already rules out, and is
// searched again when the new bound could be met; under a gap it always
// searches again. The random oracles rarely meet such revisits, so this
// test makes them.
#include <gtest/gtest.h>

#include <cstdint>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/search/oracle.hpp"

namespace {

using contree::algorithms::SearchParams;
using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::common::none;
using contree::data::view::DataView;

// x = 1..8, y = 0 0 1 0 1 1 1 1: leaf error 3; depth 1 reaches 1 (x <= 2),
// depth 2 reaches 0.
const contree_test::Case data = contree_test::columns({{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}},
                                                      {0, 0, 1, 0, 1, 1, 1, 1});

struct Revisit {
    std::uint64_t depth;
    std::uint64_t gap;
    std::uint64_t optimum;
};

TEST(RecordAnswer, MissedBoundAnswersTighterBoundsAndSearchesLooserOnes) {
    const Revisit cases[] = {{1, 0, 1}, {2, 0, 0}, {1, 1, 1}};
    for (const Revisit& r : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << r.depth << " gap " << r.gap);
        const auto dataset = data.dataset();
        const DataView root = DataView::root(dataset, false);
        ConTree search(1, 3, 600.0, none, SplitSelection::Mid, 0, false, true);
        search.fit(root);
        // The search's own gap is fixed by fit; the node's comes from here.
        search.params.max_gap = r.gap;
        SearchParams params = search.params;
        params.depth = r.depth;
        params.max_gap = r.gap;
        // The root's rows at a depth slot the fit left unused for them.
        auto [index, is_new, record] = search.cache_child(root, r.depth);
        ASSERT_TRUE(is_new);

        // Under bound 0 nothing can be searched below it: the record keeps
        // the leaf error and proves 0.
        search.expand_node_with_view(root, params, record, index, true, 0);
        EXPECT_EQ(record.error, 3U);
        EXPECT_FALSE(record.searched);
        EXPECT_EQ(search.cache.entry(index).lower_bound, 0U);

        // Back under bound 0: the record answers, nothing is expanded
        // (without a gap); under a gap the node searches again.
        const auto calls = search.statistics.general_solver_calls + search.statistics.specialized_solver_calls;
        const auto hits = search.statistics.cache_hits;
        search.expand_node_with_view(root, params, record, index, false, 0);
        const auto calls_after = search.statistics.general_solver_calls + search.statistics.specialized_solver_calls;
        if (r.gap == 0) {
            EXPECT_EQ(search.statistics.cache_hits, hits + 1);
            EXPECT_EQ(calls_after, calls);
        } else {
            EXPECT_EQ(search.statistics.cache_hits, hits);
        }
        EXPECT_EQ(record.error, 3U);

        // Under bound 2 the optimum lies below the bound: the node must be
        // searched and find it (within the gap).
        search.expand_node_with_view(root, params, record, index, false, 2);
        EXPECT_GE(record.error, r.optimum);
        EXPECT_LE(record.error, r.optimum + r.gap);
        EXPECT_TRUE(record.feasible);
        EXPECT_GT(search.statistics.general_solver_calls + search.statistics.specialized_solver_calls, calls_after);
    }
}

}  // namespace
