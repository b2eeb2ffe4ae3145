// Depth-2 answers by row set. Different itemsets often cover the same rows
// (a test implied by another, two orders of tests that cut the same rows),
// and under the native misclassification count the depth-2 solver's answer
// depends on nothing but those rows and the number of levels: the itemset
// cache cannot see that, this table can. A repeated row set then costs a
// hash of its words and a check instead of a solve.
//
// Compact by design, since the itemset cache must stay the search's main
// memory user: an entry keeps a fingerprint of its rows and the itemset of
// the node that first asked, not the rows. A fingerprint hit is confirmed by
// recomputing that itemset's rows over the asking node's active words, so a
// collision can never hand out a wrong answer. The table never grows past
// its byte budget: when full it starts over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace quorra::caching::row_set_table {

// What identifies a node's question: a fingerprint of its rows' words and
// the number of levels asked for.
struct RowSetKey {
    std::uint64_t fingerprint = 0;
    std::uint64_t levels = 0;
};

class RowSetTable {
public:
    // 64 MiB: an answer of depth two takes about 200 bytes, so some three
    // hundred thousand answers (half the budget in use); the search that
    // asks that many questions has written up to six nodes of about 100
    // bytes into the itemset cache for each, several times as much.
    static constexpr std::size_t default_budget = std::size_t{64} << 20;

    explicit RowSetTable(std::size_t budget_bytes = default_budget);

    // Makes the table answer for `cover`'s data (features, classes, rows);
    // answers kept for other data are dropped. Call it before the first
    // question of every pass: a later pass may be given other data.
    void bind(const cover::Cover& cover);

    // The key of the cover's current rows; their order in the cover's word
    // index does not matter.
    [[nodiscard]] static RowSetKey key_of(const cover::Cover& cover, std::uint64_t levels);

    // On a hit: true, and `tree` holds the stored tree (the stored answer
    // was "no tree" when `tree` comes back without nodes). The cover's rows
    // must be those of its open branches, as in a search.
    [[nodiscard]] bool find(const RowSetKey& key, const cover::Cover& cover, tree::Tree& tree) const;

    // Stores the answer for the cover's current rows: `tree`, or "no tree"
    // when null. Only the nodes that a walk from the root along the tests
    // reaches are kept, with their tests, errors and values.
    void insert(const RowSetKey& key, const cover::Cover& cover, const tree::Tree* tree);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // Bytes in use; the storage reserved is at most twice this, and both
    // stay below the budget.
    [[nodiscard]] std::size_t used_bytes() const;
    [[nodiscard]] std::size_t budget() const { return budget_; }
    // Bytes of the storage reserved.
    [[nodiscard]] std::size_t reserved_bytes() const {
        return entries_.capacity() * sizeof(Entry) + arena_.capacity() * sizeof(std::uint64_t) +
               slots_.capacity() * sizeof(std::uint32_t);
    }

    // Drops every answer (the storage is kept for reuse).
    void clear();

private:
    struct Entry {
        std::uint64_t fingerprint;
        std::uint64_t count;
        std::uint32_t offset;   // into arena_: the itemset, then the nodes
        std::uint8_t levels;
        std::uint8_t n_items;
        std::uint8_t n_nodes;   // 0: "no tree"
    };
    static constexpr std::uint32_t empty_slot = 0;

    [[nodiscard]] bool same_rows(const Entry& entry, const cover::Cover& cover) const;
    [[nodiscard]] std::size_t slot_of(std::uint64_t fingerprint) const { return fingerprint & (slots_.size() - 1); }
    void grow_slots();
    void place(std::uint32_t entry);

    std::size_t budget_;
    std::vector<Entry> entries_;
    // Per entry: its itemset's items, then three words per node in
    // pre-order: the test with link flags, the error's and the value's bits.
    std::vector<std::uint64_t> arena_;
    // Open addressing over entries by fingerprint: entry index + 1, or 0.
    std::vector<std::uint32_t> slots_;
    // The data the answers belong to.
    std::uint64_t data_fingerprint_ = 0;
    bool bound_ = false;
};

}  // namespace quorra::caching::row_set_table
