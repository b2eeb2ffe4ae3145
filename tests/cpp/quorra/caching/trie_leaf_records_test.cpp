// The compact records of nodes made at the depth limit: written as the
// search writes them, taken in hand or written over by the write-back, they
// must read back bit for bit as full records written the same way, and the
// trie must count and link them as any node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "quorra/caching/node_data_checks.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace {

using quorra::caching::InsertStatus;
using quorra::caching::helpers::NodeData;
using quorra::caching::helpers::NodeKey;
using quorra::caching::trie::LeafNode;
using quorra::caching::trie::Trie;
using Items = std::vector<std::uint64_t>;

constexpr double inf = std::numeric_limits<double>::infinity();

// A node made compact reads as a new node, and its index says its kind.
TEST(TrieLeafRecords, NewCompactNodeReadsAsNew) {
    Trie trie;
    trie.push_root();
    const std::uint64_t a = trie.add_child(0, 2);
    const std::uint64_t leaf = trie.add_leaf(a, 5);
    EXPECT_EQ(leaf & (Trie::final_bit | Trie::leaf_bit), Trie::leaf_bit);
    EXPECT_TRUE(trie.contains(leaf));
    EXPECT_FALSE(trie.contains(leaf + 1));
    EXPECT_EQ(trie.child(a, 5), leaf);
    EXPECT_EQ(trie.size(), 3U);
    expect_same_data(trie.read(leaf), NodeData{});
    EXPECT_TRUE(std::isinf(trie.leaf_error(leaf)));
    const auto found = trie.insert(Items{2, 5});
    EXPECT_EQ(found.status, InsertStatus::NotEvaluated);
    EXPECT_EQ(found.index, leaf);
    // A compact node can be a parent too.
    const std::uint64_t below = trie.add_child(leaf, 7);
    EXPECT_EQ(trie.child(leaf, 7), below);
    EXPECT_EQ(trie.insert(Items{2, 5, 7}).index, below);
}

// A value is kept only when it reads back bit for bit; any write that does
// not fit leaves the record as it was.
TEST(TrieLeafRecords, ValuesThatDoNotFitWriteNothing) {
    const double classes = static_cast<double>(LeafNode::prediction_limit);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double leaf_error;
        double prediction;
        double lower_bound;
        std::uint32_t support;
        bool fits;
    };
    const Case cases[] = {
        {2.0, 0.0, 0.5, 9, true},
        {inf, 3.0, 0.0, 0, true},
        {16777216.0, classes - 1, 1.0, LeafNode::support_limit - 1, true},
        {2.0, classes, 0.5, 9, false},
        {2.0, -0.0, 0.5, 9, false},
        {2.0, 0.5, 0.5, 9, false},
        {2.0, -1.0, 0.5, 9, false},
        {2.0, nan, 0.5, 9, false},
        {2.0, 1.0, 0.5, LeafNode::support_limit, false},
        {0.1, 1.0, 0.5, 9, false},
        {16777217.0, 1.0, 0.5, 9, false},
        {2.0, 1.0, 0.1, 9, false},
        {2.0, 1.0, 1e300, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        LeafNode record;
        ASSERT_EQ(record.set_evaluation(c.leaf_error, c.prediction, c.lower_bound, c.support), c.fits);
        NodeData want;
        if (c.fits) {
            want.leaf_error = c.leaf_error;
            want.leaf_prediction = c.prediction;
            want.lower_bound = c.lower_bound;
            want.support = c.support;
        }
        expect_same_data(record.expanded(), want);
    }
    const double bounds[] = {0.0, 7.0, inf, -0.0, 0.1, 1e300};
    for (const double bound : bounds) {
        SCOPED_TRACE(bound);
        LeafNode record;
        const bool fits = bound != 0.1 && bound != 1e300;
        ASSERT_EQ(record.set_upper_bound(bound), fits);
        NodeData want;
        if (fits) {
            want.upper_bound = bound;
        }
        expect_same_data(record.expanded(), want);
    }
    // A leaf's error is its leaf error: a leaf takes no new one.
    LeafNode leaf;
    ASSERT_TRUE(leaf.set_evaluation(2.0, 1.0, 0.0, 3));
    leaf.make_leaf();
    EXPECT_FALSE(leaf.set_evaluation(1.0, 1.0, 0.0, 3));
    EXPECT_EQ(leaf.error(), 2.0);
}

// Random searches on two tries: one making its deepest nodes compact, one
// making every node full, with the same writes of every kind (evaluation,
// rule results, a node taken in hand, the write-back's writes over it).
// Every node must read the same at every step and in the end, and the
// counts must agree.
TEST(TrieLeafRecords, AgreeWithFullRecordsAtRandom) {
    std::mt19937_64 rng(41);
    Trie full;
    Trie mixed;
    full.push_root();
    mixed.push_root();
    // Nodes met, as (full index, mixed index, itemset).
    struct Met {
        std::uint64_t full;
        std::uint64_t mixed;
        Items items;
    };
    std::vector<Met> met{{0, 0, {}}};
    const auto random_double = [&] {
        switch (rng() % 4) {
            case 0:
                return inf;
            case 1:
                // Some that a float does not hold.
                return rng() % 8 == 0 ? 0.1 : 0.25 * static_cast<double>(rng() % 16);
            default:
                return static_cast<double>(rng() % 40);
        }
    };
    for (int step = 0; step < 30000; ++step) {
        const std::size_t at = rng() % met.size();
        const Met& parent = met[at];
        const std::uint64_t item = rng() % 30;
        const auto known = full.child(parent.full, item);
        ASSERT_EQ(known.has_value(), mixed.child(parent.mixed, item).has_value()) << step;
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (!known) {
            a = full.add_child(parent.full, item);
            b = rng() % 4 == 0 ? mixed.add_child(parent.mixed, item) : mixed.add_leaf(parent.mixed, item);
            Items items = parent.items;
            items.push_back(item);
            met.push_back({a, b, items});
        } else {
            a = *known;
            b = *mixed.child(parent.mixed, item);
        }
        switch (rng() % 8) {
            case 0:
            case 1: {
                // Evaluated as the search does it: compact when it fits.
                const double leaf_error = random_double();
                const double prediction = rng() % 5 == 0 ? 0.5 : static_cast<double>(rng() % 4);
                const double lower = random_double();
                const auto support =
                    rng() % 50 == 0 ? LeafNode::support_limit : static_cast<std::uint32_t>(rng() % 100);
                const auto evaluate = [&](NodeData& m) {
                    m.leaf_error = leaf_error;
                    m.leaf_prediction = prediction;
                    m.lower_bound = lower;
                    m.support = support;
                };
                evaluate(full.node(a).data);
                LeafNode* compact = mixed.leaf_record(b);
                if (compact == nullptr || !compact->set_evaluation(leaf_error, prediction, lower, support)) {
                    evaluate(mixed.node(b).data);
                }
                break;
            }
            case 2:
            case 3: {
                // A rule's result: a bound, completion, a leaf, each or not.
                const bool bound = rng() % 2 == 0;
                const double value = random_double();
                const bool complete = rng() % 2 == 0;
                const bool leaf = rng() % 2 == 0;
                const auto apply = [&](NodeData& m) {
                    if (bound) m.upper_bound = value;
                    if (complete) m.complete = true;
                    if (leaf) {
                        m.is_leaf = true;
                        m.error = m.leaf_error;
                    }
                };
                apply(full.node(a).data);
                LeafNode* compact = mixed.leaf_record(b);
                if (compact != nullptr && (!bound || compact->set_upper_bound(value))) {
                    if (complete) compact->set_complete();
                    if (leaf) compact->make_leaf();
                } else {
                    apply(mixed.node(b).data);
                }
                break;
            }
            case 4:
                // Taken in hand.
                full.node(a).data.error = 1.5;
                mixed.node(b).data.error = 1.5;
                break;
            case 5:
                full.set_final_split(a, 3.0, rng() % 30);
                mixed.set_final_split(b, 3.0, full.node(a).data.test);
                break;
            case 6:
                full.set_final_leaf(a, 2.0, 1.0);
                mixed.set_final_leaf(b, 2.0, 1.0);
                break;
            default:
                break;
        }
        SCOPED_TRACE(step);
        expect_same_data(mixed.read(b), full.read(a));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(mixed.leaf_error(b)), std::bit_cast<std::uint64_t>(full.leaf_error(a)));
        ASSERT_EQ(mixed.size(), full.size());
    }
    for (const Met& m : met) {
        SCOPED_TRACE(m.items.size());
        expect_same_data(mixed.read(m.mixed), full.read(m.full));
        const NodeData* found = mixed.update_node(NodeKey::Itemset{m.items});
        ASSERT_NE(found, nullptr);
        expect_same_data(*found, full.node(m.full).data);
        EXPECT_EQ(mixed.leaf_record(m.mixed), nullptr);
    }
    EXPECT_EQ(mixed.size(), full.size());
}

}  // namespace
