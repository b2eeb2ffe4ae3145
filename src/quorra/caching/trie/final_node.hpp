// The short record of a node that the depth-2 write-back made. At depth five
// nearly three nodes in four come from there: the subtrees of solved nodes
// (the prefixes their itemsets pass through hold no record until used,
// trie.hpp). Such a node holds one value as its
// error, leaf error and upper bound, a lower bound of 0 and a support of 0,
// and the search rarely touches it again. A leaf has no test and a split
// the prediction 0, so one 30-bit field holds the test of a split or the
// prediction of a leaf, when that is a whole number that fits: 12 bytes
// instead of the 48 of a full record. When the search takes the node in
// hand, or a write does not fit, it moves to a full record made from this
// one exactly; the value then holds that record's index (a record never
// written is not complete, a written one is: "moved" is the one state left,
// not complete and a leaf).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/trie/exact_whole.hpp"

namespace quorra::caching::trie {

class FinalNode {
public:
    static constexpr std::uint32_t no_test = helpers::NodeData::no_test;

    // Error, leaf error and upper bound; +infinity for a node never written.
    [[nodiscard]] double value() const { return std::bit_cast<double>(value_); }

    [[nodiscard]] bool moved() const { return !complete_ && is_leaf_; }
    // The full record that replaced this one; only when moved().
    [[nodiscard]] std::uint64_t forward() const { return std::bit_cast<std::uint64_t>(value_); }
    void move_to(std::uint64_t full) {
        value_ = std::bit_cast<std::array<std::uint32_t, 2>>(full);
        complete_ = false;
        is_leaf_ = true;
    }

    // The write-back's writes, when the result fits this record (false:
    // nothing written).
    [[nodiscard]] bool set_leaf(double error, double prediction) {
        // The test is kept, as a full record keeps it.
        if (!is_leaf_ && payload_ != no_test) {
            return false;
        }
        // A 30-bit whole number, as the field holds.
        const std::optional<std::uint32_t> whole = exact_whole(prediction, std::uint32_t{1} << 30);
        if (!whole) {
            return false;
        }
        write(error, true, *whole);
        return true;
    }
    [[nodiscard]] bool set_split(double error, std::uint32_t test) {
        // The prediction is kept, as a full record keeps it.
        if (is_leaf_ && payload_ != 0) {
            return false;
        }
        write(error, false, test);
        return true;
    }

    [[nodiscard]] helpers::NodeData expanded() const {
        helpers::NodeData data;
        data.error = value();
        data.upper_bound = data.error;
        data.leaf_error = data.error;
        data.leaf_prediction = is_leaf_ ? static_cast<double>(payload_) : 0.0;
        data.test = is_leaf_ ? no_test : payload_;
        data.complete = complete_;
        data.is_leaf = is_leaf_;
        return data;
    }

private:
    void write(double error, bool is_leaf, std::uint32_t payload) {
        value_ = std::bit_cast<std::array<std::uint32_t, 2>>(error);
        complete_ = true;
        is_leaf_ = is_leaf;
        payload_ = payload;
    }

    // The double in two halves, so that the record needs no 8-byte
    // alignment and takes 12 bytes.
    std::array<std::uint32_t, 2> value_ = std::bit_cast<std::array<std::uint32_t, 2>>(
        std::numeric_limits<double>::infinity());
    // A split's test or a leaf's prediction; no_test for neither.
    std::uint32_t payload_ : 30 = no_test;
    bool complete_ : 1 = false;
    bool is_leaf_ : 1 = false;
};

static_assert(sizeof(FinalNode) == 12);

}  // namespace quorra::caching::trie
