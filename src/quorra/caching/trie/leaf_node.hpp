// The compact record of a node the search makes at the depth limit. Without
// the depth-2 solver almost every node a search keeps is one of these: it
// gets its leaf error, prediction, lower bound and support when made, and the
// depth limit then makes it a leaf under the caller's bound. It never gets a
// split, so it holds no test, and its error is its leaf error once it is a
// leaf and +infinity before. With the prediction a whole number below 2^29
// (a class) it takes 32 bytes instead of the 48 of a full record, so two
// share a cache line and none straddles one. When the search takes the node
// in hand beyond that, or a write does not fit, it moves to a full record
// made from this one exactly; the leaf error then holds that record's index.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "quorra/caching/helpers/node_data.hpp"

namespace quorra::caching::trie {

class LeafNode {
public:
    [[nodiscard]] bool moved() const { return moved_; }
    // The full record that replaced this one; only when moved().
    [[nodiscard]] std::uint64_t forward() const { return std::bit_cast<std::uint64_t>(leaf_error_); }
    void move_to(std::uint64_t full) {
        leaf_error_ = std::bit_cast<double>(full);
        moved_ = true;
    }

    [[nodiscard]] double leaf_error() const { return leaf_error_; }
    [[nodiscard]] double error() const { return is_leaf_ ? leaf_error_ : infinity; }
    [[nodiscard]] double upper_bound() const { return upper_bound_; }
    [[nodiscard]] double lower_bound() const { return lower_bound_; }
    [[nodiscard]] std::uint32_t support() const { return support_; }
    [[nodiscard]] bool complete() const { return complete_; }
    [[nodiscard]] bool is_leaf() const { return is_leaf_; }

    // A new node's value as a leaf (false: the prediction does not fit, or
    // the node is a leaf already, whose error a new leaf error would change;
    // nothing is written).
    [[nodiscard]] bool set_evaluation(double leaf_error, double prediction, double lower_bound,
                                      std::uint32_t support) {
        if (is_leaf_ || !(prediction >= 0.0 && prediction < static_cast<double>(no_fit))) {
            return false;
        }
        const auto whole = static_cast<std::uint32_t>(prediction);
        // Reads back as the same double (so not -0).
        if (std::bit_cast<std::uint64_t>(static_cast<double>(whole)) != std::bit_cast<std::uint64_t>(prediction)) {
            return false;
        }
        leaf_error_ = leaf_error;
        prediction_ = whole;
        lower_bound_ = lower_bound;
        support_ = support;
        return true;
    }
    void set_upper_bound(double bound) { upper_bound_ = bound; }
    void set_complete() { complete_ = true; }
    // Its error := its leaf error.
    void make_leaf() { is_leaf_ = true; }

    [[nodiscard]] helpers::NodeData expanded() const {
        helpers::NodeData data;
        data.error = error();
        data.upper_bound = upper_bound_;
        data.lower_bound = lower_bound_;
        data.leaf_error = leaf_error_;
        data.leaf_prediction = static_cast<double>(prediction_);
        data.support = support_;
        data.complete = complete_;
        data.is_leaf = is_leaf_;
        return data;
    }

private:
    static constexpr double infinity = std::numeric_limits<double>::infinity();
    static constexpr std::uint32_t no_fit = std::uint32_t{1} << 29;

    // As a fresh full record: nothing known.
    double leaf_error_ = infinity;
    double upper_bound_ = infinity;
    double lower_bound_ = 0.0;
    std::uint32_t support_ = 0;
    std::uint32_t prediction_ : 29 = 0;
    bool complete_ : 1 = false;
    bool is_leaf_ : 1 = false;
    bool moved_ : 1 = false;
};

static_assert(sizeof(LeafNode) == 32);

}  // namespace quorra::caching::trie
