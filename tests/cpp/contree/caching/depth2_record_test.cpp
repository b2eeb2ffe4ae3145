// The depth-2 record against the trees the solver builds: every solved tree
// has a record, and the record, below the entry the solver updated, expands
// into the same tree (nodes, payloads and links from the root), laid out on
// seven nodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contree/algorithms/shared/statistics.hpp"
#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/caching/depth2_record.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::depth2::ConTreeDepth2;
using contree::caching::Depth2Record;
using contree::data::view::DataView;
using contree::tree::Tree;
using contree::tree::TreeNode;

// Where the trees differ when walked from their roots (payloads and which
// children exist), or nothing.
std::optional<std::string> reachable_difference(const Tree& a, const Tree& b) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pending{{0, 0}};
    while (!pending.empty()) {
        const auto [i, j] = pending.back();
        pending.pop_back();
        const TreeNode& x = a.nodes.at(i);
        const TreeNode& y = b.nodes.at(j);
        if (x.feature != y.feature || x.threshold != y.threshold || x.label != y.label || x.error != y.error ||
            (x.left != 0) != (y.left != 0) || (x.right != 0) != (y.right != 0)) {
            return "nodes " + std::to_string(i) + " and " + std::to_string(j);
        }
        if (x.left != 0) {
            pending.emplace_back(x.left, y.left);
        }
        if (x.right != 0) {
            pending.emplace_back(x.right, y.right);
        }
    }
    return std::nullopt;
}

TEST(Depth2Record, ExpandsIntoTheSolversTree) {
    std::mt19937_64 random(5);
    int with_split = 0;
    int relaid = 0;
    for (int round = 0; round < 1500; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        const DataView root = DataView::root(p.dataset, false);
        // The root and, now and then, one side of a cut of it.
        DataView view = root;
        const auto s = root.split_indices[0];
        if (!s.empty() && random() % 2 == 0) {
            auto [left, right] = DataView::split(root, 0, s[random() % s.size()]);
            view = random() % 2 == 0 ? std::move(left) : std::move(right);
        }
        auto record = contree_test::leaf_record(p.dataset, view);
        const std::uint64_t min_sup = 1 + random() % 3;
        ConTreeStatistics statistics{};
        const Tree solved =
            ConTreeDepth2::fit(view, min_sup, 0, record, std::numeric_limits<std::uint64_t>::max(), statistics);
        const auto stored = Depth2Record::of(solved);
        ASSERT_TRUE(stored.has_value()) << round;
        const Tree expanded = stored->expand(record);
        ASSERT_EQ(expanded.size(), 7U) << round;
        const auto difference = reachable_difference(solved, expanded);
        ASSERT_FALSE(difference.has_value()) << round << ": " << *difference;
        // On the solver's own layout the trees are equal outright.
        if (solved.size() == 7 && solved.nodes[0].feature) {
            ++with_split;
            bool stale = false;
            for (const std::uint64_t side : {std::uint64_t{1}, std::uint64_t{4}}) {
                if (!solved.nodes[side].has_children()) {
                    stale = stale || solved.nodes[side + 1] != expanded.nodes[side + 1] ||
                            solved.nodes[side + 2] != expanded.nodes[side + 2];
                }
            }
            if (!stale) {
                EXPECT_EQ(solved, expanded) << round;
            }
        } else if (solved.size() != 7) {
            ++relaid;
        }
        EXPECT_EQ(Depth2Record::of(expanded), stored) << round;
    }
    // Both kinds of tree were met.
    EXPECT_GT(with_split, 100);
    EXPECT_GT(relaid + with_split, with_split);
}

TEST(Depth2Record, RefusesTreesOfAnotherShape) {
    Tree deeper = Tree::empty_tree(3);
    deeper.nodes[0].feature = 0;
    deeper.nodes[0].threshold = 1.0;
    deeper.nodes[0].label = 0;
    deeper.nodes[0].error = 0;
    EXPECT_FALSE(Depth2Record::of(deeper).has_value());
    EXPECT_FALSE(Depth2Record::of(Tree{}).has_value());
    // A split whose error is not the sum of its parts.
    contree::caching::Entry root;
    root.feature = 1;
    root.threshold = 0.5;
    root.label = 1;
    root.error = 2;
    Depth2Record r;
    r.leaf_label[0] = 0;
    r.leaf_error[0] = 1;
    r.leaf_label[2] = 1;
    r.leaf_error[2] = 1;
    Tree t = r.expand(root);
    EXPECT_EQ(Depth2Record::of(t), r);
    t.nodes[0].error = 3;
    EXPECT_FALSE(Depth2Record::of(t).has_value());
    // Values too large for the record.
    t = r.expand(root);
    t.nodes[1].label = std::uint64_t{1} << 40;
    EXPECT_FALSE(Depth2Record::of(t).has_value());
}

}  // namespace
