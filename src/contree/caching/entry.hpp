// The search's record of one sub-problem (a row set at a remaining depth):
// its best split so far, its error and bound, and whether it is finished.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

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

struct Entry {
    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    // Index in the cache's `trees` of the subtree the depth-2 solver gave.
    std::optional<std::uint64_t> tree;
    std::optional<LdsRecord> lds;
    std::uint64_t feature = none;
    double threshold = std::numeric_limits<double>::infinity();
    std::uint64_t error = none;
    std::uint64_t label = none;
    std::uint64_t lower_bound = 0;
    std::uint64_t level = 0;
    // Entry indices of the best split's children; 0 (the root) means none.
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    // The stored result lies within the bound of the node's last search.
    bool feasible = false;
    // A leaf by construction: nothing below it is expanded or read back.
    bool trivial = false;
    // The node's search completed; a later visit reuses the entry.
    bool searched = false;

    friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace contree::caching
