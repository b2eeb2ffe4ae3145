// One node of a continuous-feature tree. A row goes left when its value of
// `feature` is at most `threshold`. A link 0 means no child: the root sits at
// 0 and every child after its parent.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace contree::tree {

struct TreeNode {
    std::optional<std::uint64_t> feature;
    std::optional<double> threshold;
    std::optional<std::uint64_t> label;
    // Misclassified training rows; the largest value when not known.
    std::uint64_t error = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t index = 0;
    std::uint64_t left = 0;
    std::uint64_t right = 0;

    [[nodiscard]] bool has_children() const { return left != 0 || right != 0; }

    // Gives the node the payload (feature, threshold, label, error) of
    // `source`; its position and links stay.
    void copy_payload(const TreeNode& source) {
        feature = source.feature;
        threshold = source.threshold;
        label = source.label;
        error = source.error;
    }

    void clear_payload() { copy_payload(TreeNode{}); }

    friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

}  // namespace contree::tree
