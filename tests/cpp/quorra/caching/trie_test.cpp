// The trie's statuses, shared nodes for reordered tests, lookups by
// itemset and index, and the child links against a map model at scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "platform/invariant.hpp"
#include "quorra/caching/node_data_checks.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace {

using quorra::caching::InsertResult;
using quorra::caching::InsertStatus;
using quorra::caching::helpers::NodeData;
using quorra::caching::helpers::NodeKey;
using quorra::caching::trie::NodeArena;
using quorra::caching::trie::Trie;
using quorra::caching::trie::TrieNode;
using Items = std::vector<std::uint64_t>;

Trie with_root() {
    Trie trie;
    trie.push_root();
    return trie;
}

void expect_inserted(const InsertResult& result, InsertStatus status, std::uint64_t index) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.index, index);
}

TEST(Trie, NewNodesAreBlank) {
    Trie trie = with_root();
    const NodeData& root = trie.node(0).data;
    EXPECT_EQ(root.test, NodeData::no_test);
    EXPECT_EQ(root.error, std::numeric_limits<double>::infinity());
    EXPECT_EQ(root.upper_bound, std::numeric_limits<double>::infinity());
    EXPECT_EQ(root.lower_bound, 0.0);
    EXPECT_EQ(root.support, 0U);
    EXPECT_EQ(root.leaf_error, std::numeric_limits<double>::infinity());
    EXPECT_EQ(root.leaf_prediction, 0.0);
    EXPECT_FALSE(root.complete);
    EXPECT_FALSE(root.is_leaf);
    (void)trie.insert(Items{2, 7});
    EXPECT_EQ(trie.node(2).data.test, NodeData::no_test);
    EXPECT_EQ(trie.node(2).data.leaf_error, std::numeric_limits<double>::infinity());
}

// The packed test field keeps every feature below its sentinel and refuses
// the rest rather than cut them short.
TEST(Trie, TestFieldHoldsFeaturesBelowItsSentinel) {
    NodeData data;
    data.set_test(NodeData::no_test - 1);
    EXPECT_EQ(data.test, NodeData::no_test - 1);
    data.is_leaf = true;
    data.complete = true;
    EXPECT_EQ(data.test, NodeData::no_test - 1);
    EXPECT_THROW(data.set_test(NodeData::no_test), platform::BrokenInvariant);
    EXPECT_THROW(data.set_test(std::uint64_t{1} << 32), platform::BrokenInvariant);
    EXPECT_EQ(data.test, NodeData::no_test - 1);
    EXPECT_TRUE(data.is_leaf);
    EXPECT_TRUE(data.complete);
}

TEST(Trie, InsertStatuses) {
    Trie trie = with_root();
    expect_inserted(trie.insert(Items{2, 7}), InsertStatus::NotEvaluated, 2);
    EXPECT_EQ(trie.size(), 3U);
    EXPECT_EQ(trie.child(0, 2), 1U);
    EXPECT_EQ(trie.child(1, 7), 2U);
    EXPECT_EQ(trie.child(0, 7), std::nullopt);
    expect_inserted(trie.insert(Items{2, 7}), InsertStatus::NotEvaluated, 2);
    trie.node(2).data.leaf_error = 3.0;
    expect_inserted(trie.insert(Items{2, 7}), InsertStatus::Evaluated, 2);
    // Only finite leaf errors count as evaluated.
    for (const double not_finite : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        trie.node(2).data.leaf_error = not_finite;
        expect_inserted(trie.insert(Items{2, 7}), InsertStatus::NotEvaluated, 2);
    }
    expect_inserted(trie.insert(Items{2, 9}), InsertStatus::NotEvaluated, 3);
    EXPECT_EQ(trie.size(), 4U);
    EXPECT_EQ(trie.child(1, 9), 3U);
    // A prefix of an existing itemset is found, not created.
    trie.node(1).data.leaf_error = 0.0;
    expect_inserted(trie.insert(Items{2}), InsertStatus::Evaluated, 1);
    expect_inserted(trie.insert(Items{}), InsertStatus::NotEvaluated, 0);
    trie.node(0).data.leaf_error = 1.0;
    expect_inserted(trie.insert(Items{}), InsertStatus::Evaluated, 0);
}

TEST(Trie, EmptyTrie) {
    Trie trie;
    expect_inserted(trie.insert(Items{}), InsertStatus::NotEvaluated, 0);
    EXPECT_EQ(trie.size(), 0U);
    EXPECT_EQ(trie.update_node(NodeKey::Itemset{}), nullptr);
    EXPECT_EQ(trie.update_node(NodeKey::Index{0}), nullptr);
    // The very first node is linked to nothing.
    expect_inserted(trie.insert(Items{4, 6}), InsertStatus::NotEvaluated, 1);
    EXPECT_EQ(trie.child(0, 6), 1U);
    EXPECT_EQ(trie.child(0, 4), std::nullopt);
}

TEST(Trie, UpdateNode) {
    Trie trie = with_root();
    (void)trie.insert(Items{2, 7});
    const Items path{2, 7};
    NodeData* data = trie.update_node(NodeKey::Itemset{path});
    ASSERT_NE(data, nullptr);
    data->error = 4.0;
    EXPECT_EQ(trie.node(2).data.error, 4.0);
    EXPECT_EQ(trie.update_node(NodeKey::Index{2}), &trie.node(2).data);
    EXPECT_EQ(trie.update_node(NodeKey::Index{3}), nullptr);
    EXPECT_EQ(trie.update_node(NodeKey::Itemset{}), &trie.node(0).data);
    const Items missing_prefix{7};
    EXPECT_EQ(trie.update_node(NodeKey::Itemset{missing_prefix}), nullptr);
    const Items too_long{2, 7, 9};
    EXPECT_EQ(trie.update_node(NodeKey::Itemset{too_long}), nullptr);
}

TEST(Trie, ClearAndPushRootStartsAgain) {
    Trie trie = with_root();
    (void)trie.insert(Items{1, 3, 5});
    trie.clear();
    EXPECT_EQ(trie.size(), 0U);
    EXPECT_EQ(trie.push_root(), 0U);
    EXPECT_EQ(trie.child(0, 1), std::nullopt);
    expect_inserted(trie.insert(Items{1, 3}), InsertStatus::NotEvaluated, 2);
}

// Many parents sharing items and many items per parent, as a deep search
// makes them: every link must land where a plain map says.
TEST(Trie, LinksAgreeWithAMapModel) {
    std::mt19937_64 rng(17);
    Trie trie = with_root();
    std::map<Items, std::uint64_t> model{{{}, 0}};
    for (int i = 0; i < 60000; ++i) {
        Items itemset;
        for (std::uint64_t item = 0; item < 60; ++item) {
            if (rng() % 12 == 0) itemset.push_back(item);
        }
        const auto result = trie.insert(itemset);
        // Every prefix must now be in the model.
        for (std::size_t len = 1; len <= itemset.size(); ++len) {
            const Items prefix(itemset.begin(), itemset.begin() + static_cast<std::ptrdiff_t>(len));
            if (!model.contains(prefix)) {
                model.emplace(prefix, model.size());
            }
        }
        ASSERT_EQ(result.index, model.at(itemset));
    }
    ASSERT_EQ(trie.size(), model.size());
    // Enough nodes to reach past the first block of the node store.
    ASSERT_GT(trie.size(), NodeArena<TrieNode>::block_nodes);
    for (const auto& [itemset, index] : model) {
        trie.node(index).data.lower_bound = static_cast<double>(index);
    }
    for (const auto& [itemset, index] : model) {
        ASSERT_EQ(trie.update_node(NodeKey::Itemset{itemset}), &trie.node(index).data);
        ASSERT_EQ(trie.node(index).data.lower_bound, static_cast<double>(index));
        if (!itemset.empty()) {
            const Items parent(itemset.begin(), itemset.end() - 1);
            ASSERT_EQ(trie.child(model.at(parent), itemset.back()), index);
        }
    }
}

// Consecutive lookups that share prefixes, diverge, fail half-way and
// restart after a clear, as a depth-first search and its read-out make
// them: the walk resumed from the previous one must find what a walk from
// the root finds.
TEST(Trie, ResumedWalksAgreeWithAMapModel) {
    std::mt19937_64 rng(29);
    Trie trie = with_root();
    std::map<Items, std::uint64_t> model{{{}, 0}};
    Items path;
    for (int step = 0; step < 200000; ++step) {
        if (step == 100000) {
            trie.clear();
            trie.push_root();
            model = {{{}, 0}};
        }
        // Move the path: drop or add one item somewhere, keeping it sorted.
        if (!path.empty() && (path.size() > 6 || rng() % 2 == 0)) {
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(rng() % path.size()));
        } else {
            const std::uint64_t item = rng() % 40;
            if (std::find(path.begin(), path.end(), item) == path.end()) {
                path.insert(std::upper_bound(path.begin(), path.end(), item), item);
            }
        }
        if (rng() % 3 == 0) {
            // A read that may fail part-way down.
            NodeData* found = trie.update_node(NodeKey::Itemset{path});
            const auto known = model.find(path);
            ASSERT_EQ(found, known == model.end() ? nullptr : &trie.node(known->second).data) << step;
            continue;
        }
        const auto result = trie.insert(path);
        for (std::size_t len = 1; len <= path.size(); ++len) {
            const Items prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(len));
            if (!model.contains(prefix)) {
                model.emplace(prefix, model.size());
            }
        }
        ASSERT_EQ(result.index, model.at(path)) << step;
        ASSERT_EQ(trie.size(), model.size());
    }
}

}  // namespace

namespace {

// The write-back's nodes, kept short, must read back exactly as full nodes
// written the same way, whether written before or after they are taken in
// hand, and count, link and report their status as any node.
TEST(Trie, ShortRecordsReadAsFullOnes) {
    Trie full = with_root();
    Trie mixed = with_root();
    const Items leaf{2, 7};
    const Items split{2, 9};
    const Items blank{4};
    const auto a = full.insert(leaf).index;
    const auto b = full.insert(split).index;
    const auto c = full.insert(blank).index;
    const InsertResult made = mixed.insert_final(leaf);
    expect_inserted(made, InsertStatus::NotEvaluated, made.index);
    EXPECT_NE(made.index & Trie::final_bit, 0U);
    const auto y = mixed.insert_final(split).index;
    const auto z = mixed.insert_final(blank).index;
    EXPECT_EQ(mixed.size(), full.size());
    EXPECT_EQ(mixed.size(), 5U);
    EXPECT_TRUE(mixed.contains(made.index));
    EXPECT_FALSE(mixed.contains(z + 1));
    EXPECT_EQ(mixed.child(mixed.child(0, 2).value(), 7), made.index);
    EXPECT_TRUE(std::isinf(mixed.leaf_error(y)));

    for (Trie* trie : {&full, &mixed}) {
        const bool short_ones = trie == &mixed;
        trie->set_final_leaf(short_ones ? made.index : a, 3.0, 1.0);
        trie->set_final_split(short_ones ? y : b, 2.0, 5);
    }
    EXPECT_EQ(mixed.leaf_error(made.index), 3.0);
    expect_inserted(mixed.insert(leaf), InsertStatus::Evaluated, made.index);
    expect_inserted(mixed.insert_final(split), InsertStatus::Evaluated, y);
    expect_inserted(mixed.insert(blank), InsertStatus::NotEvaluated, z);
    expect_same_data(mixed.node(made.index).data, full.node(a).data);
    expect_same_data(mixed.node(y).data, full.node(b).data);
    expect_same_data(*mixed.update_node(NodeKey::Itemset{blank}), full.node(c).data);
    EXPECT_EQ(mixed.size(), full.size());

    // Taken in hand: the same record from then on, by index and by itemset,
    // and later writes of the write-back land in it.
    NodeData& taken = mixed.node(y).data;
    taken.lower_bound = 1.5;
    taken.support = 4;
    EXPECT_EQ(mixed.update_node(NodeKey::Itemset{split}), &taken);
    EXPECT_EQ(mixed.update_node(NodeKey::Index{y}), &taken);
    mixed.set_final_leaf(y, 1.75, 0.0);
    full.node(b).data.lower_bound = 1.5;
    full.node(b).data.support = 4;
    full.set_final_leaf(b, 1.75, 0.0);
    expect_same_data(taken, full.node(b).data);
    EXPECT_EQ(mixed.size(), full.size());
    EXPECT_THROW(mixed.set_final_split(made.index, 1.0, NodeData::no_test), platform::BrokenInvariant);
}

// A short record holds a split's test or a leaf's prediction in one small
// field; every sequence of writes, with predictions that fit it or not,
// must read back bit for bit as the same writes on a full record.
TEST(Trie, ShortRecordWritesMatchFullOnes) {
    struct Write {
        bool leaf;
        double error;
        double prediction;  // a leaf's
        std::uint64_t test;  // a split's
    };
    const double big = static_cast<double>(std::uint64_t{1} << 30);
    const std::vector<std::vector<Write>> cases = {
        {{true, 1.0, 0.0, 0}},
        {{true, 1.0, 3.0, 0}},
        {{true, 1.0, big - 1, 0}},
        {{true, 1.0, big, 0}},
        {{true, 1.0, -0.0, 0}},
        {{true, 1.0, 0.5, 0}},
        {{true, 1.0, -2.0, 0}},
        {{true, 1.0, 1e300, 0}},
        {{true, 1.0, std::numeric_limits<double>::quiet_NaN(), 0}},
        {{false, 2.0, 0, 7}},
        {{false, 2.0, 0, NodeData::no_test - 1}},
        {{false, 2.0, 0, 7}, {true, 1.0, 4.0, 0}},
        {{true, 1.0, 4.0, 0}, {false, 2.0, 0, 7}},
        {{true, 1.0, 0.0, 0}, {false, 2.0, 0, 7}},
        {{true, 1.0, 4.0, 0}, {true, 0.5, 6.0, 0}},
        {{false, 2.0, 0, 7}, {false, 1.5, 0, 3}},
        {{true, 1.0, 0.5, 0}, {false, 2.0, 0, 7}, {true, 0.25, 2.0, 0}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Trie full = with_root();
        Trie mixed = with_root();
        const Items path{1, 4};
        const auto a = full.insert(path).index;
        const auto b = mixed.insert_final(path).index;
        for (const Write& w : cases[k]) {
            if (w.leaf) {
                full.set_final_leaf(a, w.error, w.prediction);
                mixed.set_final_leaf(b, w.error, w.prediction);
            } else {
                full.set_final_split(a, w.error, w.test);
                mixed.set_final_split(b, w.error, w.test);
            }
            EXPECT_EQ(mixed.leaf_error(b), w.error) << k;
        }
        const NodeData& got = mixed.node(b).data;
        const NodeData& want = full.node(a).data;
        SCOPED_TRACE(k);
        expect_same_data(got, want);
        expect_inserted(mixed.insert(path), InsertStatus::Evaluated, b);
        EXPECT_EQ(mixed.size(), full.size());
    }
}

// The prefixes the write-back passes through hold no record until they are
// written or taken in hand; until then they read as new nodes, and after it
// as any node written the same way, children and counts unchanged.
TEST(Trie, BlankPrefixesGetARecordOnlyWhenUsed) {
    Trie full = with_root();
    Trie mixed = with_root();
    const Items deep{1, 5, 9};
    const Items one{1};
    const Items two{1, 5};
    const auto last = mixed.insert_final(deep).index;
    (void)full.insert(deep);
    const std::uint64_t first = mixed.child(0, 1).value();
    const std::uint64_t second = mixed.child(first, 5).value();
    EXPECT_EQ(mixed.child(second, 9), last);
    for (const std::uint64_t blank : {first, second}) {
        EXPECT_EQ(blank & (Trie::final_bit | Trie::blank_bit), Trie::final_bit | Trie::blank_bit);
        EXPECT_TRUE(mixed.contains(blank));
        EXPECT_TRUE(std::isinf(mixed.leaf_error(blank)));
    }
    EXPECT_FALSE(mixed.contains(std::max(first, second) + 1));
    EXPECT_EQ(mixed.size(), full.size());
    expect_inserted(mixed.insert(two), InsertStatus::NotEvaluated, second);

    // Written by the write-back, as a short record and as one too long for it.
    mixed.set_final_split(second, 2.0, 4);
    full.set_final_split(full.insert(two).index, 2.0, 4);
    expect_inserted(mixed.insert(two), InsertStatus::Evaluated, second);
    EXPECT_EQ(mixed.leaf_error(second), 2.0);
    mixed.set_final_leaf(second, 1.0, 0.5);
    full.set_final_leaf(full.insert(two).index, 1.0, 0.5);
    expect_same_data(*mixed.update_node(NodeKey::Itemset{two}), *full.update_node(NodeKey::Itemset{two}));

    // Taken in hand: a blank full record, the same one from then on.
    NodeData& taken = mixed.node(first).data;
    expect_same_data(taken, full.node(full.insert(one).index).data);
    taken.lower_bound = 0.5;
    EXPECT_EQ(&mixed.node(first).data, &taken);
    EXPECT_EQ(mixed.update_node(NodeKey::Itemset{one}), &taken);
    mixed.set_final_leaf(first, 3.0, 1.0);
    EXPECT_EQ(taken.leaf_error, 3.0);
    EXPECT_EQ(mixed.leaf_error(first), 3.0);
    EXPECT_EQ(mixed.child(first, 5), second);
    EXPECT_EQ(mixed.size(), full.size());
}

// Random write-backs, searches taking nodes in hand and writes of every
// kind on a trie that keeps the write-back's nodes short or blank and on
// one that keeps every node full: the same nodes, indices aside, with the
// same data and the same count.
TEST(Trie, WriteBackNodesAgreeWithFullOnesAtRandom) {
    std::mt19937_64 rng(29);
    Trie full = with_root();
    Trie mixed = with_root();
    std::vector<Items> met;
    for (int step = 0; step < 20000; ++step) {
        Items itemset;
        if (!met.empty() && rng() % 3 == 0) {
            // A node met before, or one of its prefixes.
            itemset = met[rng() % met.size()];
            itemset.resize(rng() % (itemset.size() + 1));
        } else {
            for (std::uint64_t item = 0; item < 24; ++item) {
                if (rng() % 6 == 0) itemset.push_back(item);
            }
        }
        met.push_back(itemset);
        const std::uint64_t a = full.insert(itemset).index;
        const bool write_back = rng() % 2 == 0;
        const InsertResult made = write_back ? mixed.insert_final(itemset) : mixed.insert(itemset);
        ASSERT_EQ(made.status, full.insert(itemset).status) << step;
        const std::uint64_t b = made.index;
        switch (rng() % 4) {
            case 0: {
                const double prediction = rng() % 2 == 0 ? static_cast<double>(rng() % 5) : 0.25;
                full.set_final_leaf(a, 1.0 + static_cast<double>(step), prediction);
                mixed.set_final_leaf(b, 1.0 + static_cast<double>(step), prediction);
                break;
            }
            case 1: {
                const std::uint64_t test = rng() % 24;
                full.set_final_split(a, 2.0 + static_cast<double>(step), test);
                mixed.set_final_split(b, 2.0 + static_cast<double>(step), test);
                break;
            }
            case 2:
                full.node(a).data.lower_bound = static_cast<double>(step);
                mixed.node(b).data.lower_bound = static_cast<double>(step);
                break;
            default:
                break;
        }
        ASSERT_EQ(mixed.size(), full.size()) << step;
        ASSERT_EQ(mixed.leaf_error(b), full.leaf_error(a)) << step;
    }
    for (const Items& itemset : met) {
        const NodeData* a = full.update_node(NodeKey::Itemset{itemset});
        const NodeData* b = mixed.update_node(NodeKey::Itemset{itemset});
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        expect_same_data(*b, *a);
    }
    EXPECT_EQ(mixed.size(), full.size());
}

}  // namespace
