// The training rows that satisfy the tests on the current search path, with
// one fixed bitset per feature and per class. A search restricts it with
// branch_on and climbs back with backtrack (nested like parentheses) and asks
// for row and class counts at every node. Built once per fit and lent to one
// search by exclusive reference; never copied.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/reversible_cover/sparse_bitset.hpp"

namespace quorra::cover {

class Cover {
public:
    // Every row covered, no branch open. Each bitset must hold n_rows bits.
    Cover(std::vector<bitsets::Bitset> attributes, std::vector<bitsets::Bitset> labels, std::uint64_t n_rows);

    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;
    Cover(Cover&&) = default;
    Cover& operator=(Cover&&) = default;

    // Covered rows (32-bit sum).
    [[nodiscard]] std::uint64_t count() const { return rows_.count(); }

    // Rows that branch_on(item) would leave, without changing anything.
    [[nodiscard]] std::uint64_t count_if_branch_on(Item item) const;

    // Restricts to the covered rows matching item; returns the new count.
    std::uint64_t branch_on(Item item);

    // Undoes the latest open branch_on.
    void backtrack();

    // Clears buffer, then appends one count of covered rows per class.
    void labels_count_with_buffer(std::vector<std::uint64_t>& buffer) const;

    // The row count and the class counts (into buffer, cleared first) that
    // branch_on(item) followed by labels_count_with_buffer would give,
    // without changing anything.
    std::uint64_t labels_count_if_branch_on(Item item, std::vector<std::uint64_t>& buffer) const;

    // Covered rows: active words in index order, ascending bits inside a word.
    [[nodiscard]] std::vector<std::uint64_t> row_indices() const;

    [[nodiscard]] std::span<const bitsets::Bitset> attributes() const { return attributes_; }
    [[nodiscard]] std::span<const bitsets::Bitset> labels() const { return labels_; }
    [[nodiscard]] const reversible_cover::SparseBitset& rows() const { return rows_; }
    // Items of the open branches, oldest first.
    [[nodiscard]] std::span<const Item> history() const { return history_; }
    [[nodiscard]] std::uint64_t n_attributes() const { return attributes_.size(); }
    [[nodiscard]] std::uint64_t n_classes() const { return labels_.size(); }
    [[nodiscard]] std::uint64_t n_rows() const { return n_rows_; }

private:
    const bitsets::Bitset& attribute_of(Item item) const;

    std::vector<bitsets::Bitset> attributes_;
    std::vector<bitsets::Bitset> labels_;
    reversible_cover::SparseBitset rows_;
    std::vector<Item> history_;
    std::uint64_t n_rows_;
};

}  // namespace quorra::cover
