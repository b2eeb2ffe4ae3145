// The child table against a map model: links found exactly after every
// growth, whatever the key widths it passes through, with parents and items
// at the edges of the numbering, replaced links, and runs of keys that share
// one home.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/caching/trie/child_table.hpp"
#include "quorra/caching/trie/link_key.hpp"

namespace {

using quorra::caching::trie::ChildTable;
using quorra::caching::trie::LinkKey;
using Key = std::pair<std::uint64_t, std::uint64_t>;
using Model = std::map<Key, std::uint64_t>;

void link(ChildTable& table, Model& model, std::uint64_t parent, std::uint64_t item, std::uint64_t child) {
    table.insert(parent, item, child);
    model[{parent, item}] = child;
}

// Links (p, item) -> p + 1 for every p below count.
void link_in_a_row(ChildTable& table, std::uint64_t count, std::uint64_t item) {
    for (std::uint64_t p = 0; p < count; ++p) {
        table.insert(p, item, p + 1);
    }
}

void expect_agrees(const ChildTable& table, const Model& model) {
    ASSERT_EQ(table.size(), model.size());
    for (const auto& [key, child] : model) {
        ASSERT_EQ(table.find(key.first, key.second), child) << key.first << " " << key.second;
        // The neighbours of a key are other keys: found only when linked.
        for (const Key& other : {Key{key.first, key.second ^ 1}, Key{key.first ^ 1, key.second}}) {
            const auto known = model.find(other);
            ASSERT_EQ(table.find(other.first, other.second), known == model.end() ? 0 : known->second)
                << other.first << " " << other.second;
        }
    }
}

TEST(LinkKey, MixesEveryWidthReversibly) {
    std::mt19937_64 rng(5);
    for (unsigned parent_bits = 1; parent_bits <= 32; ++parent_bits) {
        for (unsigned item_bits = 1; item_bits <= 32; ++item_bits) {
            const LinkKey key(parent_bits, item_bits);
            for (int i = 0; i < 40; ++i) {
                const std::uint64_t dense = i == 0 ? (std::uint64_t{1} << parent_bits) - 1 : rng() >> (64 - parent_bits);
                const std::uint64_t item = i == 1 ? (std::uint64_t{1} << item_bits) - 1 : rng() >> (64 - item_bits);
                const std::uint64_t parent = LinkKey::sparse(dense);
                ASSERT_TRUE(key.fits(parent, item));
                const std::uint64_t mixed = key.spread(parent, item);
                // Nothing below the key's width.
                if (key.width() < 64) {
                    ASSERT_EQ(mixed << key.width(), 0u);
                }
                ASSERT_EQ(key.unspread(mixed), (Key{parent, item})) << parent_bits << " " << item_bits;
            }
            ASSERT_FALSE(key.fits(0, std::uint64_t{1} << item_bits));
            if (parent_bits < 32) {
                ASSERT_FALSE(key.fits(LinkKey::sparse(std::uint64_t{1} << parent_bits), 0));
            }
        }
    }
    EXPECT_FALSE(LinkKey().fits(0, 0));
}

TEST(ChildTable, AgreesWithAMapModelThroughEveryGrowth) {
    // Links as a trie makes them: a new node under a random earlier one, both
    // kinds of index, items from a few hundred features, some relinked.
    std::mt19937_64 rng(11);
    ChildTable table;
    Model model;
    std::vector<std::uint64_t> nodes{0};
    std::uint64_t ordinary = 1;
    std::uint64_t finals = 0;
    std::size_t checked_at = 64;
    for (int step = 0; step < 400000; ++step) {
        const std::uint64_t parent = nodes[rng() % nodes.size()];
        const std::uint64_t item = rng() % 600;
        const auto known = model.find({parent, item});
        if (known != model.end() && rng() % 4 != 0) {
            continue;
        }
        const std::uint64_t child = rng() % 4 == 0 ? (finals++ | (std::uint64_t{1} << 31)) : ordinary++;
        link(table, model, parent, item, child);
        nodes.push_back(child);
        if (model.size() >= checked_at) {
            checked_at += checked_at / 2;
            expect_agrees(table, model);
        }
    }
    expect_agrees(table, model);
    // Tight: 8-byte slots at least 7/12 full.
    EXPECT_LT(table.reserved_bytes(), model.size() * 14 + 4096);
}

TEST(ChildTable, KeysAtTheEdgesOfTheNumbering) {
    ChildTable table;
    Model model;
    const std::uint64_t parents[] = {0, 1, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    const std::uint64_t items[] = {0, 1, 503, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    std::uint64_t child = 1;
    // Ordinary keys first, so that the edge keys meet a table sized for
    // them, and the edge keys again once more ordinary ones have grown it.
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t p = 0; p < 20000; ++p) {
            link(table, model, p + 2 + round * 20000, p % 97, child++);
        }
        for (const std::uint64_t parent : parents) {
            for (const std::uint64_t item : items) {
                link(table, model, parent, item, child++);
            }
        }
        expect_agrees(table, model);
    }
    EXPECT_EQ(table.find(0x100000000, 0), 0u);
    EXPECT_EQ(table.find(0, 0x100000000), 0u);
    EXPECT_EQ(table.find(0xFFFFFFFF, 0x100000000), 0u);
    EXPECT_THROW(table.insert(0x100000000, 0, 1), platform::BrokenInvariant);
    EXPECT_THROW(table.insert(0, 0x100000000, 1), platform::BrokenInvariant);
    EXPECT_THROW(table.insert(0, 0, 0), platform::BrokenInvariant);
    EXPECT_THROW(table.insert(0, 0, 0x100000000), platform::BrokenInvariant);
}

TEST(ChildTable, GrowsAcrossKeyWidths) {
    // Items and parents that outgrow the key width met so far, while the
    // table grows: each widening keeps every earlier link.
    ChildTable table;
    Model model;
    std::uint64_t child = 1;
    std::mt19937_64 rng(3);
    for (unsigned bits = 1; bits <= 32; ++bits) {
        for (int i = 0; i < 3000; ++i) {
            const std::uint64_t item = rng() >> (64 - bits);
            link(table, model, rng() % (child + 1), item, child);
            ++child;
        }
        // A parent far beyond the nodes made so far, of either kind.
        const std::uint64_t far = (std::uint64_t{1} << (bits - 1)) | (bits % 2 == 0 ? std::uint64_t{1} << 31 : 0);
        link(table, model, far, 7, child++);
        expect_agrees(table, model);
    }
}

TEST(ChildTable, ReplacesALinkInPlace) {
    ChildTable table;
    link_in_a_row(table, 5000, 4);
    table.insert(17, 4, 0xFFFFFFFF);
    table.insert(0xFFFFFFFF, 0xFFFFFFFF, 9);
    table.insert(0xFFFFFFFF, 0xFFFFFFFF, 10);
    EXPECT_EQ(table.size(), 5001u);
    EXPECT_EQ(table.find(17, 4), 0xFFFFFFFFu);
    EXPECT_EQ(table.find(16, 4), 17u);
    EXPECT_EQ(table.find(0xFFFFFFFF, 0xFFFFFFFF), 10u);
}

TEST(ChildTable, ManyKeysInOneRun) {
    // From 4096 homes on, with items below 4, the layout gives parents all
    // 32 bits (and items 3). Keys whose mixed values share their top 14 bits
    // under that layout share one home while the table has up to 16384, in a
    // run longer than the distance a slot can say, so the table must grow
    // past them and keep every one. Links under other parents bring the
    // table to that layout first.
    const LinkKey layout(32, 3);
    ChildTable table;
    Model model;
    std::uint64_t child = 1;
    constexpr std::uint64_t fillers = 4000;
    for (std::uint64_t parent = 0; parent < fillers; ++parent) {
        link(table, model, parent, 3, child++);
    }
    const std::size_t filled = model.size();
    for (std::uint64_t parent = fillers; parent < (std::uint64_t{1} << 30) && model.size() < filled + 700; ++parent) {
        for (std::uint64_t item = 0; item < 4; ++item) {
            if (layout.spread(parent, item) >> 50 == 0) {
                link(table, model, parent, item, child++);
            }
        }
    }
    ASSERT_GE(model.size(), filled + 600);
    // Grown past the 16384 homes that the run shares, far beyond its load.
    EXPECT_GT(table.reserved_bytes(), 16384u * 8);
    expect_agrees(table, model);
    for (const auto& [key, linked] : model) {
        table.insert(key.first, key.second, linked + 1000000);
    }
    for (auto& [key, linked] : model) {
        linked += 1000000;
    }
    expect_agrees(table, model);
}

TEST(ChildTable, ClearForgetsEverything) {
    ChildTable table;
    link_in_a_row(table, 1000, 2);
    table.insert(0xFFFFFFFF, 0xFFFFFFFF, 3);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.reserved_bytes(), 0u);
    EXPECT_EQ(table.find(5, 2), 0u);
    EXPECT_EQ(table.find(0xFFFFFFFF, 0xFFFFFFFF), 0u);
    table.insert(5, 2, 8);
    EXPECT_EQ(table.find(5, 2), 8u);
}

}  // namespace
