// The search's record of one sub-problem (a row set at a remaining depth):
// its best split so far, its error and bound, and whether it is finished.
// A depth-4 search keeps hundreds of thousands of them, so an entry holds
// only what both searches use, and its optional parts keep their presence
// in spare bits instead of a flag word; ConTree-LDS keeps its budget records
// beside the entries (Cache::lds).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/invariant.hpp"

namespace contree::caching {

// What ConTree-LDS last searched the node under, and whether that search
// was cut by a budget or the clock.
struct LdsRecord {
    std::uint64_t feature_budget = 0;
    std::uint64_t threshold_budget = 0;
    std::uint64_t bound = 0;
    bool cut = false;

    friend bool operator==(const LdsRecord&, const LdsRecord&) = default;
};

// An optional LdsRecord in the size of the record: the presence sits in the
// record's padding.
class OptionalLds {
public:
    OptionalLds() = default;
    OptionalLds(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): as std::optional
    OptionalLds(const LdsRecord& r)  // NOLINT(google-explicit-constructor): as std::optional
        : feature_budget_(r.feature_budget), threshold_budget_(r.threshold_budget), bound_(r.bound), cut_(r.cut),
          present_(true) {}

    [[nodiscard]] bool has_value() const { return present_; }
    explicit operator bool() const { return present_; }
    [[nodiscard]] LdsRecord operator*() const { return {feature_budget_, threshold_budget_, bound_, cut_}; }
    void reset() { *this = OptionalLds{}; }

    friend bool operator==(const OptionalLds& a, const OptionalLds& b) {
        return a.present_ == b.present_ && (!a.present_ || *a == *b);
    }

private:
    std::uint64_t feature_budget_ = 0;
    std::uint64_t threshold_budget_ = 0;
    std::uint64_t bound_ = 0;
    bool cut_ = false;
    bool present_ = false;
};

// An optional index in 32 bits (the cache numbers what it holds in 32
// bits): the largest value stands for none.
class OptionalIndex {
public:
    OptionalIndex() = default;
    OptionalIndex(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): as std::optional
    OptionalIndex(std::uint64_t index)  // NOLINT(google-explicit-constructor)
        : index_(static_cast<std::uint32_t>(index)) {
        platform::require(index < absent, "an index past 32 bits");
    }

    [[nodiscard]] bool has_value() const { return index_ != absent; }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] std::uint64_t operator*() const { return index_; }
    void reset() { index_ = absent; }

    friend bool operator==(const OptionalIndex&, const OptionalIndex&) = default;

private:
    static constexpr std::uint32_t absent = 0xffffffffU;
    std::uint32_t index_ = absent;
};

struct Entry {
    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t feature = none;
    double threshold = std::numeric_limits<double>::infinity();
    std::uint64_t error = none;
    std::uint64_t label = none;
    std::uint64_t lower_bound = 0;
    // Index in the cache's `subtrees` of the subtree the depth-2 solver gave.
    OptionalIndex tree;
    // Entry indices of the best split's children; 0 (the root) means none.
    // The cache numbers its entries in 32 bits.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // The node's distance from the root, saturated at level_limit (written
    // for the record; nothing in the searches reads it).
    std::uint32_t level : 29 = 0;
    // The stored result lies within the bound of the node's last search.
    bool feasible : 1 = false;
    // A leaf by construction: nothing below it is expanded or read back.
    bool trivial : 1 = false;
    // The node's search completed; a later visit reuses the entry.
    bool searched : 1 = false;

    static constexpr std::uint64_t level_limit = (std::uint64_t{1} << 29) - 1;

    friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace contree::caching
