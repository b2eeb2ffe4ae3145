// The compact record of a node the search makes at the depth limit. Without
// the depth-2 solver almost every node a search keeps is one of these: it
// gets its leaf error, prediction, lower bound and support when made, and the
// depth limit then makes it a leaf under the caller's bound. It never gets a
// split, so it holds no test, and its error is its leaf error once it is a
// leaf and +infinity before. Under the misclassification count every value
// it holds is a whole number of rows (or +infinity), which a float holds
// exactly, and a prediction is a class: so it takes 16 bytes instead of the
// 48 of a full record, and four share a cache line. A value a float does not
// give back bit for bit, a support from 2^23 on or a prediction that is not
// a whole number below 2^6 is not written: the node then moves to a full
// record made from this one exactly, as it does when the search takes it in
// hand beyond the depth limit; the leaf error then holds that record's index.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/trie/exact_whole.hpp"

namespace quorra::caching::trie {

class LeafNode {
public:
    static constexpr std::uint32_t support_limit = std::uint32_t{1} << 23;
    static constexpr std::uint32_t prediction_limit = std::uint32_t{1} << 6;

    [[nodiscard]] bool moved() const { return moved_; }
    // The full record that replaced this one; only when moved().
    [[nodiscard]] std::uint64_t forward() const { return std::bit_cast<std::uint32_t>(leaf_error_); }
    // full below 2^32.
    void move_to(std::uint64_t full) {
        leaf_error_ = std::bit_cast<float>(static_cast<std::uint32_t>(full));
        moved_ = true;
    }

    [[nodiscard]] double leaf_error() const { return leaf_error_; }
    [[nodiscard]] double error() const { return is_leaf_ ? leaf_error_ : infinity; }

    // A new node's value as a leaf. False, with nothing written, when a value
    // does not fit, or when the node is a leaf already, whose error a new
    // leaf error would change.
    [[nodiscard]] bool set_evaluation(double leaf_error, double prediction, double lower_bound,
                                      std::uint32_t support) {
        if (is_leaf_ || support >= support_limit || !fits(leaf_error) || !fits(lower_bound)) {
            return false;
        }
        const std::optional<std::uint32_t> whole = exact_whole(prediction, prediction_limit);
        if (!whole) {
            return false;
        }
        leaf_error_ = static_cast<float>(leaf_error);
        lower_bound_ = static_cast<float>(lower_bound);
        support_ = support;
        prediction_ = *whole;
        return true;
    }
    // False, with nothing written, when the bound does not fit.
    [[nodiscard]] bool set_upper_bound(double bound) {
        if (!fits(bound)) {
            return false;
        }
        upper_bound_ = static_cast<float>(bound);
        return true;
    }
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
    static constexpr float infinity = std::numeric_limits<float>::infinity();

    // Whether the float nearest x reads back as x, bit for bit.
    static bool fits(double x) {
        return std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<float>(x))) ==
               std::bit_cast<std::uint64_t>(x);
    }

    // As a fresh full record: nothing known.
    float leaf_error_ = infinity;
    float upper_bound_ = infinity;
    float lower_bound_ = 0.0F;
    std::uint32_t support_ : 23 = 0;
    std::uint32_t prediction_ : 6 = 0;
    bool complete_ : 1 = false;
    bool is_leaf_ : 1 = false;
    bool moved_ : 1 = false;
};

static_assert(sizeof(LeafNode) == 16);

}  // namespace quorra::caching::trie
