// The leaf of a row set from its class counts, as the general search labels
// it: the misclassified rows, and the last class among those with the most
// rows (the depth-2 solver's own leaves take the first instead).
#pragma once

#include <cstdint>
#include <span>

namespace contree::algorithms::shared {

struct Leaf {
    std::uint64_t error = 0;
    std::uint64_t label = 0;
};

[[nodiscard]] inline Leaf leaf_of(std::span<const std::uint64_t> label_counts) {
    std::uint64_t total = 0;
    std::uint64_t best = 0;
    std::uint64_t label = 0;
    for (std::uint64_t c = 0; c < label_counts.size(); ++c) {
        total += label_counts[c];
        if (label_counts[c] >= best) {
            best = label_counts[c];
            label = c;
        }
    }
    return {total - best, label};
}

}  // namespace contree::algorithms::shared
