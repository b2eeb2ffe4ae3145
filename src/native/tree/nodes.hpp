// The tree that `apply` walks: its own copy of the four node arrays, and the
// checks that make the walk safe. Once `check_nodes` has passed, every split
// points at children inside the tree and at a column inside the matrix, so
// the walk needs no bounds checks beyond its move budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace native::tree {

// One node, packed so that a step of the walk reads one cache line.
struct Node {
    std::int64_t left;  // -1 for a leaf; only this field decides
    std::int64_t right;
    std::int64_t feature;
    double threshold;
};

inline constexpr std::int64_t leaf = -1;

struct TreeError {
    enum class Kind { lengths, child_outside, feature_outside, cycle };
    Kind kind;
    std::size_t node = 0;        // the node that failed (cycle: one on the cycle)
    std::int64_t feature = 0;    // feature_outside: the feature tested
    std::size_t columns = 0;     // feature_outside: the columns of X
    std::string message() const;
};

// Every split node, reachable or not, in node order: children in 1 .. n - 1,
// then feature in 0 .. columns - 1.
std::expected<void, TreeError> check_nodes(std::span<const Node> nodes, std::size_t columns);

}  // namespace native::tree
