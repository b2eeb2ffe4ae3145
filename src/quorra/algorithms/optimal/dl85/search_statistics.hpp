// The counters and results that a DL8.5 search keeps over its passes. The
// counters run over the object's whole life; error, duration and cache_size
// describe the last pass; n_features and n_samples the first pass's data.
#pragma once

#include <cstdint>

namespace quorra::algorithms::optimal::dl85 {

struct SearchStatistics {
    std::uint64_t cache_size = 0;         // trie nodes at the end of the last pass
    std::uint64_t cache_hits = 0;         // child lookups that found an evaluated node
    std::uint64_t restarts = 0;           // passes run, the first included
    std::uint64_t sibling_pruning = 0;    // second children skipped for lack of room
    std::uint64_t search_space_size = 0;  // nodes entered
    double error = 0.0;                   // what the last pass returned
    double duration = 0.0;                // seconds from the search's start to the last pass's end
    std::uint64_t n_features = 0;
    std::uint64_t n_samples = 0;

    friend bool operator==(const SearchStatistics&, const SearchStatistics&) = default;
};

}  // namespace quorra::algorithms::optimal::dl85
