// One pass through every piece of the binary substrate together: a cover
// branched and restored, a leaf scored, a tree built and a node cached.
#include <gtest/gtest.h>

#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/utils/deduce_sibling_error.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/common/utils/labels_count_distribution_matrix.hpp"
#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/caching/trie/trie.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace {

using quorra::bitsets::Bitset;

TEST(SubstrateSmoke, EndToEnd) {
    // rows: f0 = 1 on rows 0,1; class 1 on rows 1,2
    Bitset f0(3);
    f0.set(0);
    f0.set(1);
    // With f0 on rows 0 and 1 and class 1 on rows 1 and 2, the whole cover counts {1, 2} by class
    // and the f0 = 1 side counts {1, 1}; the figures below follow from these two.
    Bitset c0(3), c1(3);
    c0.set(0);
    c1.set(1);
    c1.set(2);
    quorra::cover::Cover cover({f0}, {c0, c1}, 3);
    EXPECT_EQ(cover.count(), 3U);
    EXPECT_EQ(cover.count_if_branch_on(1), 2U);
    EXPECT_EQ(cover.branch_on(1), 2U);
    std::vector<std::uint64_t> counts;
    cover.labels_count_with_buffer(counts);
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{1, 1}));
    // The split search and the matrix below read the cover's current rows, so the branch must be
    // undone first for the parent counts {1, 2} to match.
    cover.backtrack();
    EXPECT_EQ(cover.count(), 3U);

    const quorra::algorithms::common::errors::NativeError error;
    // Predicting class 1, the majority, misclassifies the single row of class 0, hence error 1 and
    // prediction 1.
    const auto [e, p] = error.compute(std::vector<std::uint64_t>{1, 2});
    EXPECT_EQ(e, 1.0);
    EXPECT_EQ(p, 1.0);
    const std::vector<std::uint64_t> attrs{0};
    EXPECT_EQ(quorra::algorithms::common::utils::find_valid_split_attributes(cover, 1, std::nullopt, std::nullopt), attrs);
    const auto matrix = quorra::algorithms::common::utils::build_labels_count_distribution_matrix(cover, attrs);
    EXPECT_EQ(matrix[0][0], (std::vector<std::uint64_t>{1, 1}));
    const std::vector<std::uint64_t> parent{1, 2};
    // The sibling's counts are parent minus child, {1, 2} - {1, 1} = {0, 1}: one class only, so
    // its error is 0 without visiting that branch.
    EXPECT_EQ(quorra::algorithms::common::utils::deduce_sibling_error(parent, matrix[0][0], error).error, 0.0);

    auto tree = quorra::tree::Tree::empty_tree(2);
    EXPECT_EQ(tree.size(), 7U);

    quorra::caching::trie::Trie trie;
    trie.push_root();
    quorra::caching::helpers::SearchPath path;
    EXPECT_TRUE(path.push(7));
    EXPECT_TRUE(path.push(2));
    // The root holds index 0, so a path of two new items ends at index 2.
    const auto inserted = trie.insert(path.items());
    EXPECT_EQ(inserted.index, 2U);
    EXPECT_EQ(inserted.status, quorra::caching::InsertStatus::NotEvaluated);
    EXPECT_NE(trie.update_node(quorra::caching::helpers::NodeKey::Index{2}), nullptr);
}

}  // namespace
