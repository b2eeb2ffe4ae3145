// The bounding box as the cache's key of a view's rows: over views reached
// by chains of splits (at candidate cuts and anywhere else), two views have
// equal boxes exactly when they hold the same rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "contree/data/view/data_view.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::data::view::DataView;

TEST(BoundingBox, EqualBoxesExactlyForEqualRows) {
    std::mt19937_64 random(3);
    int shared = 0;
    for (int round = 0; round < 300; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        std::vector<DataView> views{DataView::root(p.dataset, false)};
        for (int step = 0; step < 40; ++step) {
            const DataView& parent = views[random() % views.size()];
            const std::uint64_t f = random() % parent.n_features();
            const auto s = parent.split_indices[f];
            // Mostly at candidate cuts; sometimes inside a run of equal
            // values, or at the ends (an empty side).
            const std::uint64_t k = !s.empty() && random() % 4 != 0 ? s[random() % s.size()]
                                                                    : random() % (parent.size() + 1);
            auto [left, right] = DataView::split(parent, f, k);
            views.push_back(std::move(left));
            views.push_back(std::move(right));
        }
        std::vector<std::vector<std::uint64_t>> boxes(views.size());
        for (std::uint64_t i = 0; i < views.size(); ++i) {
            views[i].bounding_box(boxes[i]);
            ASSERT_EQ(boxes[i].size(), 2 * p.features);
        }
        for (std::uint64_t i = 0; i < views.size(); ++i) {
            for (std::uint64_t j = i + 1; j < views.size(); ++j) {
                const bool same_rows = views[i].instances == views[j].instances;
                ASSERT_EQ(boxes[i] == boxes[j], same_rows) << round << ": views " << i << ", " << j;
                shared += same_rows ? 1 : 0;
            }
        }
    }
    // Different chains often reach the same rows.
    EXPECT_GT(shared, 1000);
}

TEST(BoundingBox, EmptyViewsShareOneBox) {
    const auto p = contree_test::make_problem({1.0, 5.0, 2.0, 4.0, 3.0, 3.0}, 2, {0, 1, 0});
    const DataView root = DataView::root(p.dataset, false);
    std::vector<std::uint64_t> box;
    root.bounding_box(box);
    EXPECT_EQ(box, (std::vector<std::uint64_t>{0, 2, 0, 2}));
    const auto [none, all] = DataView::split(root, 1, 0);
    none.bounding_box(box);
    EXPECT_EQ(box, (std::vector<std::uint64_t>{1, 0, 1, 0}));
    all.bounding_box(box);
    EXPECT_EQ(box, (std::vector<std::uint64_t>{0, 2, 0, 2}));
}

}  // namespace
