// One node of a binary-feature tree. A node with a test sends the rows whose
// feature is 0 to `left` and those whose feature is 1 to `right`; a link 0
// means no child, since children always follow their parent and the root,
// position 0, is nobody's child.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace quorra::tree {

struct TreeNode {
    std::optional<std::uint64_t> test;
    std::optional<double> score;
    std::optional<double> value;
    double error = std::numeric_limits<double>::infinity();
    std::uint64_t index = 0;
    std::uint64_t left = 0;
    std::uint64_t right = 0;

    [[nodiscard]] bool has_children() const { return left != 0 || right != 0; }

    friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

}  // namespace quorra::tree
