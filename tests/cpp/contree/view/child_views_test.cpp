// The children of a cut, looked up before they are made: the boxes and
// class counts worked out from the smaller side must be those of the
// children made by the split, for every cut (ends and runs of equal values
// included), and the children made on request must be the split's.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "contree/data/view/child_views.hpp"
#include "contree/data/view/row_positions.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::data::view::ChildViews;
using contree::data::view::DataView;
using contree::data::view::RowPositions;

TEST(ChildViews, LookupsAgreeWithTheMadeChildren) {
    std::mt19937_64 random(9);
    for (int round = 0; round < 400; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        const RowPositions rows(p.dataset);
        std::vector<DataView> views{DataView::root(p.dataset, false)};
        for (int step = 0; step < 6; ++step) {
            const DataView& parent = views[random() % views.size()];
            const std::uint64_t f = random() % parent.n_features();
            const std::uint64_t k = random() % (parent.size() + 1);
            const auto made = DataView::split(parent, f, k);
            ChildViews lazy(parent, f, k, &rows);
            ChildViews eager(parent, f, k, nullptr);
            for (const int side : {1, 0}) {
                const DataView& child = side == 0 ? made.first : made.second;
                std::vector<std::uint64_t> expected;
                child.bounding_box(expected);
                std::vector<std::uint64_t> box;
                lazy.bounding_box(side, box);
                ASSERT_EQ(box, expected) << round << " side " << side << " k " << k;
                eager.bounding_box(side, box);
                ASSERT_EQ(box, expected) << round;
                const auto counts = lazy.label_counts(side);
                ASSERT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), child.label_counts) << round;
                ASSERT_EQ(lazy.size(side), child.size());
            }
            EXPECT_FALSE(lazy.made());
            EXPECT_EQ(lazy.view(0).positions, made.first.positions);
            EXPECT_EQ(lazy.view(1).instances, made.second.instances);
            EXPECT_TRUE(lazy.made());
            if (made.first.size() > 0) {
                views.push_back(made.first);
            }
            if (made.second.size() > 0) {
                views.push_back(made.second);
            }
        }
    }
}

}  // namespace
