// The walk of `apply`: every row from the root to its leaf. It runs with the
// interpreter lock released, over nodes that `check_nodes` accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>

#include "native/tree/nodes.hpp"

namespace native::tree {

// A read-only matrix of doubles given by its first element and byte strides
// (any sign); elements need not be aligned.
struct Rows {
    const std::byte* data;
    std::ptrdiff_t row_stride;
    std::ptrdiff_t column_stride;
    std::size_t count;
};

// Writes each row's leaf into `leaves` (one per row). A row goes left when
// its value is at most the threshold; NaN on either side goes right. Each row
// may make at most n moves (n nodes): an acyclic tree reaches a leaf within
// n - 1, so the n-th move means a cycle, reported with the node it reached.
inline std::expected<void, TreeError> walk(std::span<const Node> nodes, Rows rows, std::int64_t* leaves) {
    const Node* const first = nodes.data();
    const std::size_t budget = nodes.size();
    for (std::size_t r = 0; r < rows.count; ++r) {
        const std::byte* row = rows.data + static_cast<std::ptrdiff_t>(r) * rows.row_stride;
        const Node* node = first;
        std::size_t moves_left = budget;
        while (node->left != leaf) {
            double value;
            std::memcpy(&value, row + node->feature * rows.column_stride, sizeof value);
            node = first + (value <= node->threshold ? node->left : node->right);
            if (--moves_left == 0) [[unlikely]] {
                return std::unexpected(
                    TreeError{TreeError::Kind::cycle, static_cast<std::size_t>(node - first)});
            }
        }
        leaves[r] = node - first;
    }
    return {};
}

}  // namespace native::tree
