// The walk of `apply`: every row from the root to its leaf. It runs with the
// interpreter lock released, over the copy of the tree that `read_tree` made.
//
// A walk is a chain of dependent loads with a data-dependent choice at every
// level, so one row at a time leaves the core waiting on each load and on
// each mispredicted branch. The hot loop therefore walks `lanes` rows side by
// side and picks the child by indexing instead of branching: a leaf points at
// itself on both sides, so a row that reached its leaf simply stays there
// until the slowest row of its group is done.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "native/binding/load.hpp"
#include "native/tree/nodes.hpp"
#include "platform/stop.hpp"

namespace native::tree {

// A read-only matrix of doubles given by its first element and its byte
// stride between rows (any sign); the column stride is already in the steps'
// offsets. Elements need not be aligned.
struct Rows {
    const std::byte* data;
    std::ptrdiff_t row_stride;
    std::size_t count;
};

namespace detail {

// The next node: left when value <= threshold, else right (NaN goes right).
inline std::int64_t next(const Step& step, const std::byte* row) noexcept {
    const double value = binding::load<double>(row + step.offset);
    return step.child[value <= step.threshold];
}

}  // namespace detail

// Writes each row's leaf into `leaves` (one per row). A row goes left when
// its value is at most the threshold; NaN on either side goes right. Each row
// may make at most n moves (n nodes): an acyclic tree reaches a leaf within
// n - 1, so an n-th move means a cycle, reported for the first such row with
// the node that move reached. `stop` (may be null) is polled after every
// `moves_between_stop_checks` moves or so; when it asks, the walk returns
// at once with the rest of `leaves` unwritten.
inline constexpr std::size_t moves_between_stop_checks = std::size_t{1} << 16;

inline std::expected<void, TreeError> walk(const Tree& tree, Rows rows, std::int64_t* leaves,
                                           platform::StopCheck* stop = nullptr) {
    const std::size_t n = tree.steps.size();
    const std::uint8_t* const is_leaf = tree.is_leaf.data();
    if (is_leaf[0]) {
        std::fill(leaves, leaves + rows.count, 0);  // reads no column: X may have none
        return {};
    }
    // The root splits, so X has a column 0 for leaves to read harmlessly.
    const Step* const step = tree.steps.data();
    auto row_at = [&](std::size_t r) { return rows.data + static_cast<std::ptrdiff_t>(r) * rows.row_stride; };

    // Moves made since the last stop check; a long chain may make many
    // per row, a shallow tree few per group of rows.
    std::size_t work = 0;
    const auto should_stop = [&](std::size_t moves) {
        work += moves;
        if (work < moves_between_stop_checks) {
            return false;
        }
        work = 0;
        return stop != nullptr && stop->stop_requested();
    };

    constexpr std::size_t lanes = 8;
    std::size_t r = 0;
    for (; r + lanes <= rows.count; r += lanes) {
        const std::byte* row[lanes];
        std::int64_t at[lanes];
        for (std::size_t l = 0; l < lanes; ++l) {
            row[l] = row_at(r + l);
            at[l] = 0;
        }
        std::size_t moves = 1;
        for (;; ++moves) {
            bool done = true;
            for (std::size_t l = 0; l < lanes; ++l) {
                at[l] = detail::next(step[at[l]], row[l]);
                done &= is_leaf[at[l]] != 0;
            }
            if (done) {
                break;
            }
            if (moves == n) [[unlikely]] {
                for (std::size_t l = 0; l < lanes; ++l) {
                    if (!is_leaf[at[l]]) {
                        return std::unexpected(TreeError{TreeError::Kind::cycle, static_cast<std::size_t>(at[l])});
                    }
                }
            }
        }
        std::copy(at, at + lanes, leaves + r);
        if (should_stop(moves * lanes)) [[unlikely]] {
            return {};
        }
    }
    for (; r < rows.count; ++r) {  // the last rows, one at a time
        const std::byte* row = row_at(r);
        std::int64_t at = 0;
        std::size_t moves = 1;
        for (; !is_leaf[at]; ++moves) {
            at = detail::next(step[at], row);
            if (moves == n && !is_leaf[at]) [[unlikely]] {
                return std::unexpected(TreeError{TreeError::Kind::cycle, static_cast<std::size_t>(at)});
            }
        }
        leaves[r] = at;
        if (should_stop(moves)) [[unlikely]] {
            return {};
        }
    }
    return {};
}

}  // namespace native::tree
