// Makes a leaf of every node at the depth limit.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateless_rule.hpp"

namespace quorra::algorithms::optimal::rules {

// Compares the node's depth with a limit fixed at construction, so the answer depends on the
// context alone.
class MaxDepthRule final : public StatelessRule {
public:
    explicit MaxDepthRule(std::uint64_t max_depth, std::uint8_t priority = 98)
        : StatelessRule(priority), max_depth_(max_depth) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override {
        // The limit itself is included: with a limit of 2, depths 0 and 1 pass and depth 2 becomes
        // a leaf. A limit of 0 already stops the root.
        if (context.depth >= max_depth_) {
            return RuleResult::leaf_node(context.ub, SearchStatus::MaxDepth);
        }
        return RuleResult::pass();
    }
    [[nodiscard]] std::string description() const override {
        return "Max depth " + std::to_string(max_depth_);
    }
    [[nodiscard]] std::uint64_t max_depth() const { return max_depth_; }

private:
    std::uint64_t max_depth_;
};

}  // namespace quorra::algorithms::optimal::rules
