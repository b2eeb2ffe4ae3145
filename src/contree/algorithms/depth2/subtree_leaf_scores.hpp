// The state of one side of a root candidate (the rows going left, or right)
// while the depth-2 solver sweeps the second-level features: the side's
// class totals, the counts below the cut being looked at, and the best
// second-level split found so far. A part's score is the number of its
// rows in its largest class, the rows a leaf there classifies correctly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace contree::algorithms::depth2 {

struct SubtreeLeafScores {
    // Classes of the lower and upper part of the side's best split.
    std::optional<std::uint64_t> left_label;
    std::optional<std::uint64_t> right_label;
    std::vector<std::uint64_t> total_counts;
    std::vector<std::uint64_t> below_counts;
    // The side's leaf score, raised by every better split.
    std::uint64_t best_score = 0;
    std::uint64_t best_feature = 0;
    double threshold = -1.0;
    std::uint64_t left_error = 0;
    std::uint64_t right_error = 0;
    std::uint64_t size = 0;
    // The fewest rows each part of a split may have (at least 1).
    std::uint64_t min_sup = 1;
    std::uint64_t leaf_score = 0;
    std::uint64_t leaf_label = 0;

    [[nodiscard]] static SubtreeLeafScores make(std::uint64_t size, std::uint64_t classes, std::uint64_t min_sup) {
        SubtreeLeafScores scores;
        scores.total_counts.assign(classes, 0);
        scores.below_counts.assign(classes, 0);
        scores.size = size;
        scores.min_sup = std::max<std::uint64_t>(min_sup, 1);
        return scores;
    }

    // Leaf score and label (the lowest class of the largest count) from the
    // totals; the best score starts there.
    void set_leaf() {
        leaf_score = 0;
        leaf_label = 0;
        for (std::uint64_t c = 0; c < total_counts.size(); ++c) {
            if (total_counts[c] > leaf_score) {
                leaf_score = total_counts[c];
                leaf_label = c;
            }
        }
        best_score = leaf_score;
    }

    [[nodiscard]] bool improved() const { return best_score > leaf_score; }
    [[nodiscard]] std::uint64_t error() const { return size - best_score; }
};

}  // namespace contree::algorithms::depth2
