// The cover against a plain model: a stack of std::vector<bool> row sets,
// driven through random branch/backtrack sequences (siblings after
// backtracks included) and compared on every query after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "quorra/cover/cover.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::Cover;

// Keeps one vector<bool> per open level, so undoing a branch is a pop and each expected answer
// comes from a plain scan of rows. The test gives a Cover the same random bits and applies each
// branch or backtrack to both. After each step expect_same compares the two, also against
// snapshots saved at earlier steps. Both sides must move in lockstep, and the bottom level, with
// all rows covered, stays on the stack throughout.
struct Model {
    std::vector<std::vector<bool>> features;  // [f][r]
    std::vector<int> labels;                  // class per row
    std::size_t n_classes = 0;
    std::vector<std::vector<bool>> stack;     // covered rows per open level

    [[nodiscard]] const std::vector<bool>& rows() const { return stack.back(); }

    // An item packs a feature and a wanted value: item 5 is feature 2 (5 >> 1) at value 1 (the low
    // bit). The stack is left alone, so the result can serve as a prediction or as the next level.
    [[nodiscard]] std::vector<bool> restricted(std::uint64_t item) const {
        std::vector<bool> next = rows();
        const auto& f = features[item >> 1];
        const bool value = (item & 1U) != 0;
        for (std::size_t r = 0; r < next.size(); ++r) {
            next[r] = next[r] && f[r] == value;
        }
        return next;
    }

    static std::uint64_t count(const std::vector<bool>& rows) {
        return static_cast<std::uint64_t>(std::count(rows.begin(), rows.end(), true));
    }
};

// Entry s of snapshots and entry s of snapshot_rows must describe the same earlier state.
void expect_same(const Cover& cover, const Model& model, const std::vector<std::vector<std::uint64_t>>& snapshots,
                 const std::vector<std::vector<bool>>& snapshot_rows) {
    const auto& rows = model.rows();
    ASSERT_EQ(cover.count(), Model::count(rows));
    for (std::uint64_t item = 0; item < 2 * model.features.size(); ++item) {
        ASSERT_EQ(cover.count_if_branch_on(item), Model::count(model.restricted(item))) << item;
    }
    // Row listing: each covered row once; ascending inside a word.
    const auto listed = cover.row_indices();
    // No duplicates and no uncovered rows, together with the size check after the loop, make the
    // listing exactly the covered set.
    std::vector<bool> seen(rows.size(), false);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        ASSERT_LT(listed[i], rows.size());
        ASSERT_TRUE(rows[listed[i]]);
        ASSERT_FALSE(seen[listed[i]]);
        seen[listed[i]] = true;
        // Order is checked only between neighbours in the same 64-row word, since words may come
        // in any order: 70 after 130 is accepted, 70 after 100 is not.
        if (i > 0 && listed[i] / 64 == listed[i - 1] / 64) {
            ASSERT_GT(listed[i], listed[i - 1]);
        }
    }
    ASSERT_EQ(listed.size(), Model::count(rows));
    // Snapshot of word values, inactive words as zeros.
    const auto words = cover.rows().active_words();
    ASSERT_EQ(words.size(), (rows.size() + 63) / 64);
    // Row r is bit r % 64 of word r / 64, so row 70 is bit 6 of word 1.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(((words[r / 64] >> (r % 64)) & 1U) != 0, static_cast<bool>(rows[r])) << r;
    }
    // Class counts, both ways.
    std::vector<std::uint64_t> expected(model.n_classes, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r]) {
            ++expected[static_cast<std::size_t>(model.labels[r])];
        }
    }
    ASSERT_EQ(cover.rows().count_intersect_with_many(cover.labels()), expected);
    // The stale 42 must not survive: the call has to overwrite the buffer and size it to one entry
    // per class.
    std::vector<std::uint64_t> buffer{42};
    cover.labels_count_with_buffer(buffer);
    ASSERT_EQ(buffer, expected);
    // Differences against snapshots of earlier states.
    for (std::size_t s = 0; s < snapshots.size(); ++s) {
        std::uint64_t first = 0, second = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Each condition adds 0 or 1: first counts rows covered now but not in the snapshot,
            // second the reverse. Both can be non-zero when the snapshot comes from a sibling
            // branch.
            first += rows[r] && !snapshot_rows[s][r];
            second += !rows[r] && snapshot_rows[s][r];
        }
        ASSERT_EQ(cover.rows().sub(snapshots[s]), (std::pair<std::uint64_t, std::uint64_t>{first, second}));
    }
    // Structure: the active prefix holds non-zero words only, index stays a
    // permutation.
    const auto index = cover.rows().index();
    ASSERT_EQ(std::set<std::uint64_t>(index.begin(), index.end()).size(), index.size());
    for (std::size_t i = 0; i < cover.rows().limit(); ++i) {
        ASSERT_NE(cover.rows().word(static_cast<std::size_t>(index[i])), 0U);
    }
}

TEST(CoverModel, RandomBranchBacktrackSequences) {
    std::mt19937_64 rng(20261219);
    for (const std::size_t n_rows : {0, 1, 63, 64, 65, 127, 128, 129, 300, 777}) {
        for (int trial = 0; trial < 4; ++trial) {
            const std::size_t n_features = 1 + rng() % 7;
            const std::size_t n_classes = 1 + rng() % 3;
            // Skewed densities make words empty often, so swaps happen.
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            Model model;
            model.n_classes = n_classes;
            std::vector<Bitset> features(n_features, Bitset(n_rows));
            model.features.assign(n_features, std::vector<bool>(n_rows));
            for (std::size_t f = 0; f < n_features; ++f) {
                // About three features in ten get density 0.03, roughly two set bits per 64-row
                // word; the others draw a fresh density between 0 and 1.
                const double density = unit(rng) < 0.3 ? 0.03 : unit(rng);
                for (std::size_t r = 0; r < n_rows; ++r) {
                    if (unit(rng) < density) {
                        model.features[f][r] = true;
                        features[f].set(r);
                    }
                }
            }
            std::vector<Bitset> labels(n_classes, Bitset(n_rows));
            model.labels.resize(n_rows);
            for (std::size_t r = 0; r < n_rows; ++r) {
                model.labels[r] = static_cast<int>(rng() % n_classes);
                labels[static_cast<std::size_t>(model.labels[r])].set(r);
            }
            // The bitsets are moved away here, so the steps below read features and labels only
            // from the model.
            Cover cover(std::move(features), std::move(labels), n_rows);
            model.stack.push_back(std::vector<bool>(n_rows, true));

            std::vector<std::vector<std::uint64_t>> snapshots;
            std::vector<std::vector<bool>> snapshot_rows;
            for (int step = 0; step < 120; ++step) {
                const bool can_back = model.stack.size() > 1;
                const bool deep = model.stack.size() > 6;
                // Backtracking needs an open branch and is forced once six are open, so the stack
                // holds at most seven levels. In between it happens about two times in five.
                if (can_back && (deep || rng() % 5 < 2)) {
                    cover.backtrack();
                    model.stack.pop_back();
                } else {
                    const std::uint64_t item = rng() % (2 * n_features);
                    auto next = model.restricted(item);
                    ASSERT_EQ(cover.branch_on(item), Model::count(next));
                    model.stack.push_back(std::move(next));
                }
                // The history has one entry per open branch, while the stack also holds the root
                // level, hence the minus one.
                ASSERT_EQ(cover.history().size(), model.stack.size() - 1);
                // Up to four snapshots are kept per trial and a backtrack does not drop them, so
                // later steps also compare against states off the current path.
                if (rng() % 10 == 0 && snapshots.size() < 4) {
                    snapshots.push_back(cover.rows().active_words());
                    snapshot_rows.push_back(model.rows());
                }
                expect_same(cover, model, snapshots, snapshot_rows);
            }
            while (model.stack.size() > 1) {
                cover.backtrack();
                model.stack.pop_back();
            }
            expect_same(cover, model, snapshots, snapshot_rows);
            EXPECT_EQ(cover.count(), n_rows);
            // Every level undone: only the trail's own and construction's remain.
            EXPECT_EQ(cover.rows().manager().levels(), 2U);
            EXPECT_EQ(cover.rows().manager().records(), 0U);
        }
    }
}

}  // namespace
