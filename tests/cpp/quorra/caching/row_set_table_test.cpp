// The row-set table: an answer stored for one itemset is found for every
// other itemset with the same rows and the same levels, never for other
// rows (even under a forged fingerprint), reads back the tree as the
// depth-2 write-back walks it, stays within its budget and forgets answers
// that belong to other data.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "quorra/caching/row_set_table/row_set_table.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/make_cover.hpp"
#include "quorra/tree/tree.hpp"

namespace {

using quorra::caching::row_set_table::RowSetKey;
using quorra::caching::row_set_table::RowSetTable;
using quorra::cover::Cover;
using quorra::cover::make_item;
using quorra::tree::Tree;

constexpr std::size_t n_rows = 200;  // four words, the last one partial

// Features: 0 and 1 equal (either test cuts the same rows); 2 is set on
// every third row; 3 on the first 130 rows; 4 on rows 100 and up; 5 on the
// first 192 rows (three whole words). Classes alternate.
Cover make_data(int variant = 0) {
    std::vector<std::vector<int>> rows(n_rows, std::vector<int>(6, 0));
    std::vector<int> labels(n_rows);
    for (std::size_t r = 0; r < n_rows; ++r) {
        const int a = (r % 7 == 1 || r % 5 == 0) ? 1 : 0;
        rows[r][0] = a;
        rows[r][1] = a;
        rows[r][2] = r % 3 == 0 ? 1 : 0;
        rows[r][3] = r < 130 ? 1 : 0;
        rows[r][4] = r >= 100 ? 1 : 0;
        rows[r][5] = r < 192 ? 1 : 0;
        labels[r] = static_cast<int>((r + static_cast<std::size_t>(variant)) % 2);
    }
    return quorra_test::make_cover(rows, 6, labels, 2);
}

// A depth-2 answer: a root on feature 2 whose value-0 side is a leaf that
// keeps its links to two unused grandchildren and whose value-1 side splits.
Tree sample_tree() {
    Tree tree = Tree::empty_tree(2);
    tree.nodes[0].test = 2;
    tree.nodes[0].error = 5.0;
    tree.nodes[1].value = 1.0;
    tree.nodes[1].error = 3.0;
    tree.nodes[4].test = 4;
    tree.nodes[4].error = 2.0;
    tree.nodes[5].value = 0.0;
    tree.nodes[5].error = 1.0;
    tree.nodes[6].value = 1.0;
    tree.nodes[6].error = 1.0;
    return tree;
}

struct Seen {
    std::optional<std::uint64_t> test;
    std::optional<double> value;
    double error;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The nodes a walk from the root along the tests reaches, in pre-order:
// what the depth-2 write-back reads.
void walk(const Tree& tree, std::uint64_t t, std::vector<Seen>& out) {
    const auto& node = tree.nodes.at(t);
    out.push_back({node.test, node.test ? std::nullopt : node.value, node.error});
    if (node.test) {
        walk(tree, node.left, out);
        walk(tree, node.right, out);
    }
}
std::vector<Seen> walk(const Tree& tree) {
    std::vector<Seen> out;
    walk(tree, 0, out);
    return out;
}

TEST(RowSetTable, OtherItemsetsWithTheSameRowsFindTheAnswer) {
    Cover cover = make_data();
    RowSetTable table;
    table.bind(cover);
    const Tree stored = sample_tree();

    cover.branch_on(make_item(0, true));
    cover.branch_on(make_item(3, true));
    const RowSetKey key = RowSetTable::key_of(cover, 2);
    table.insert(key, cover, &stored);
    cover.backtrack();
    cover.backtrack();

    // The same rows in the other order of tests, and through feature 1.
    const std::vector<std::vector<quorra::cover::Item>> same = {
        {make_item(3, true), make_item(0, true)},
        {make_item(1, true), make_item(3, true)},
        {make_item(3, true), make_item(1, true)},
    };
    for (const auto& itemset : same) {
        for (const auto item : itemset) {
            cover.branch_on(item);
        }
        const RowSetKey again = RowSetTable::key_of(cover, 2);
        EXPECT_EQ(again.fingerprint, key.fingerprint);
        Tree found;
        ASSERT_TRUE(table.find(again, cover, found));
        EXPECT_EQ(walk(found), walk(stored));
        EXPECT_EQ(found.nodes[0].error, 5.0);
        // Other levels are another question.
        EXPECT_FALSE(table.find(RowSetTable::key_of(cover, 1), cover, found));
        for (std::size_t i = 0; i < itemset.size(); ++i) {
            cover.backtrack();
        }
    }

    // Other rows miss.
    cover.branch_on(make_item(0, true));
    Tree found;
    EXPECT_FALSE(table.find(RowSetTable::key_of(cover, 2), cover, found));
    cover.backtrack();
}

// A fingerprint can collide; the itemset kept with the answer is checked
// against the asking rows, so a forged fingerprint still misses.
TEST(RowSetTable, AFingerprintHitOnOtherRowsIsAMiss) {
    Cover cover = make_data();
    RowSetTable table;
    table.bind(cover);
    const Tree stored = sample_tree();

    cover.branch_on(make_item(3, false));  // rows 130..199
    const RowSetKey key = RowSetTable::key_of(cover, 2);
    table.insert(key, cover, &stored);
    Tree found;
    EXPECT_TRUE(table.find(key, cover, found));
    cover.backtrack();

    // Other rows.
    cover.branch_on(make_item(4, false));  // rows 0..99
    cover.branch_on(make_item(0, false));
    cover.branch_on(make_item(2, false));
    EXPECT_NE(cover.count(), 0U);
    EXPECT_FALSE(table.find(key, cover, found));
    cover.backtrack();
    cover.backtrack();
    cover.backtrack();

    // Rows 130..191: equal to the stored rows on every word they occupy,
    // but the stored ones reach into a word these lack.
    cover.branch_on(make_item(3, false));
    cover.branch_on(make_item(5, true));
    EXPECT_FALSE(table.find(key, cover, found));
    cover.backtrack();
    cover.backtrack();
}

TEST(RowSetTable, NoTreeIsAnAnswerToo) {
    Cover cover = make_data();
    RowSetTable table;
    table.bind(cover);
    cover.branch_on(make_item(2, true));
    const RowSetKey key = RowSetTable::key_of(cover, 1);
    table.insert(key, cover, nullptr);
    Tree found = sample_tree();
    ASSERT_TRUE(table.find(key, cover, found));
    EXPECT_TRUE(found.nodes.empty());
    cover.backtrack();
}

TEST(RowSetTable, StaysWithinItsBudgetAndKeepsAnsweringAfterStartingOver) {
    Cover cover = make_data();
    const std::size_t budget = 4096;
    RowSetTable table(budget);
    table.bind(cover);
    const Tree stored = sample_tree();
    bool started_over = false;
    std::size_t before = 0;
    // Each (levels) value makes another entry for the same rows.
    cover.branch_on(make_item(2, true));
    for (std::uint64_t levels = 1; levels <= 200; ++levels) {
        const RowSetKey key = RowSetTable::key_of(cover, levels);
        table.insert(key, cover, &stored);
        EXPECT_LE(table.used_bytes(), budget / 2);
        if (table.size() < before) {
            started_over = true;
        }
        before = table.size();
        Tree found;
        ASSERT_TRUE(table.find(key, cover, found)) << "levels " << levels;
        EXPECT_EQ(walk(found), walk(stored));
    }
    cover.backtrack();
    EXPECT_TRUE(started_over);
}

TEST(RowSetTable, AnswersBelongToTheirData) {
    RowSetTable table;
    const Tree stored = sample_tree();
    Cover first = make_data();
    table.bind(first);
    first.branch_on(make_item(2, true));
    const RowSetKey key = RowSetTable::key_of(first, 2);
    table.insert(key, first, &stored);
    first.backtrack();

    // Equal data in another cover: kept.
    Cover equal = make_data();
    table.bind(equal);
    equal.branch_on(make_item(2, true));
    Tree found;
    EXPECT_TRUE(table.find(key, equal, found));
    equal.backtrack();

    // Same features, other classes: the answers would be wrong, so they go.
    Cover other = make_data(1);
    table.bind(other);
    other.branch_on(make_item(2, true));
    EXPECT_EQ(RowSetTable::key_of(other, 2).fingerprint, key.fingerprint);
    EXPECT_FALSE(table.find(key, other, found));
    EXPECT_EQ(table.size(), 0U);
    other.backtrack();
}

}  // namespace
