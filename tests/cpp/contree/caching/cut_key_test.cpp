// Cut keys: a child row set kept as its parent entry and cut, confirmed by
// its path from the root. Over chains of cuts of random data, with the hash
// cut down so that every key collides, a lookup must find exactly the entry
// of the same rows (the row bitsets tell), and never another.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "contree/caching/cache.hpp"
#include "contree/data/view/child_views.hpp"
#include "contree/data/view/row_positions.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::caching::Cache;
using contree::data::view::ChildViews;
using contree::data::view::DataView;
using contree::data::view::RowPositions;

TEST(CutKeys, FindExactlyTheSameRowsWhateverTheHash) {
    for (const unsigned bits : {0U, 3U, 64U}) {
        std::mt19937_64 random(21 + bits);
        int hits = 0;
        int path_hits = 0;
        for (int round = 0; round < 150; ++round) {
            const contree_test::Problem p = contree_test::random_problem(random);
            const RowPositions rows(p.dataset);
            Cache cache(3);
            cache.set_hash_bits_for_testing(bits);
            cache.arena.emplace_back();  // the root: all rows, no key
            std::vector<std::pair<DataView, std::uint64_t>> nodes{{DataView::root(p.dataset, false), 0}};
            // (depth, rows) -> entry, from the bitsets.
            std::map<std::pair<std::uint64_t, std::vector<std::uint64_t>>, std::uint64_t> known;
            for (int step = 0; step < 30; ++step) {
                const auto& [parent, parent_entry] = nodes[random() % nodes.size()];
                const std::uint64_t f = random() % parent.n_features();
                const std::uint64_t k = random() % (parent.size() + 1);
                ChildViews children(parent, f, k, random() % 2 == 0 ? &rows : nullptr);
                const int side = static_cast<int>(random() % 2);
                std::vector<std::uint64_t> box;
                children.bounding_box(side, box);
                const std::uint64_t depth = random() % 3;
                const Cache::Cut cut{parent_entry, f, children.cut_position(), side == 0};
                const auto by_path = cache.find_cut(cut, depth);
                const auto [is_new, index] = cache.insert_cut(box, children.size(side), cut, depth);
                const DataView& child = children.view(side);
                const auto key = std::make_pair(depth, contree_test::rows_of(child));
                const auto found = known.find(key);
                // A cut met before gives its entry without the box.
                if (by_path.has_value()) {
                    ASSERT_TRUE(found != known.end());
                    ASSERT_EQ(*by_path, found->second);
                    ++path_hits;
                }
                // A new key is found by its cut from then on; a hit by
                // another path adds no second way in.
                const auto after = cache.find_cut(cut, depth);
                if (is_new || by_path.has_value()) {
                    ASSERT_EQ(after, index);
                } else {
                    ASSERT_FALSE(after.has_value());
                }
                ASSERT_EQ(is_new, found == known.end()) << bits << " round " << round << " step " << step;
                if (is_new) {
                    ASSERT_EQ(index, cache.arena.size() - 1);
                    known.emplace(key, index);
                    nodes.emplace_back(child, index);
                } else {
                    ASSERT_EQ(index, found->second) << bits << " round " << round;
                    ++hits;
                }
            }
        }
        // The same rows come back by other paths often enough to matter.
        EXPECT_GT(hits, 300) << bits;
        EXPECT_GT(path_hits, 20) << bits;
    }
}

TEST(CutKeys, APathThroughAnotherKindOfKeyIsNeverConfirmed) {
    const auto p = contree_test::make_problem({1.0, 2.0, 3.0, 4.0}, 1, {0, 1, 0, 1});
    const DataView root = DataView::root(p.dataset, false);
    Cache cache(2);
    cache.set_hash_bits_for_testing(0);
    cache.arena.emplace_back();
    // An entry keyed by its box, then a cut of it: the same rows cut from
    // the root are another key, since the box-keyed parent's rows cannot
    // be read on the path.
    std::vector<std::uint64_t> box;
    root.bounding_box(box);
    const std::uint64_t boxed = cache.insert_box(box, 1).second;
    ChildViews children(root, 0, 2, nullptr);
    children.bounding_box(0, box);
    const auto through_box = cache.insert_cut(box, 2, Cache::Cut{boxed, 0, children.cut_position(), true}, 0);
    EXPECT_TRUE(through_box.first);
    const auto from_root = cache.insert_cut(box, 2, Cache::Cut{0, 0, children.cut_position(), true}, 0);
    EXPECT_TRUE(from_root.first);
    EXPECT_FALSE(cache.insert_cut(box, 2, Cache::Cut{0, 0, children.cut_position(), true}, 0).first);
    // Another count is another set.
    EXPECT_TRUE(cache.insert_cut(box, 3, Cache::Cut{0, 0, children.cut_position(), true}, 0).first);
}

}  // namespace
