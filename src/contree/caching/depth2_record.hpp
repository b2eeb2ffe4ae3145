// A tree of at most two levels, as the depth-2 solver hands it back, kept as
// a small record instead of a tree of seven nodes: the cache holds one per
// solved depth-2 node, hundreds of thousands at depth 4, and only the few on
// the best path are ever read back. The record expands into the tree the
// solver built (the same nodes, payloads and links from the root) when the
// result tree is assembled.
#pragma once

#include <cstdint>
#include <optional>

#include "contree/caching/entry.hpp"
#include "contree/tree/tree.hpp"

namespace contree::caching {

struct Depth2Record {
    // Stands for the largest unsigned 64-bit value (a "none" label or error)
    // and, as a feature, for a node that is a leaf.
    static constexpr std::uint32_t none = 0xffffffffU;

    // The root is the node's entry: its split (feature and threshold, or
    // none for a leaf), label and error are those the solver left in the
    // record it was handed. The record keeps the two sides: side s is a leaf
    // (feature[s] none) or one split over two leaves.
    double threshold[2] = {0.0, 0.0};
    std::uint32_t feature[2] = {none, none};
    // The leaves below the sides: 2s + 0 the lower part of side s (or the
    // side itself when it is a leaf), 2s + 1 its upper part.
    std::uint32_t leaf_label[4] = {none, none, none, none};
    std::uint32_t leaf_error[4] = {none, none, none, none};

    // The record of a tree of the depth-2 solver's shape (a root leaf, or a
    // root split whose sides are leaves or splits over two leaves, every
    // leaf labelled, each split's error the sum of its parts); nothing for
    // any other tree, or for values too large for the record.
    [[nodiscard]] static std::optional<Depth2Record> of(const tree::Tree& solved);

    // The tree the record was made from below the root `entry`, laid out as
    // the seven nodes of a complete tree of depth 2 in pre-order, the parts
    // of a side or of a root that is a leaf unlinked and blank
    // (unreachable).
    [[nodiscard]] tree::Tree expand(const Entry& root) const;

    friend bool operator==(const Depth2Record&, const Depth2Record&) = default;
};

}  // namespace contree::caching
