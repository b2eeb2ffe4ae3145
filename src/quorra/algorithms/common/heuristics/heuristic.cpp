// The shared scoring and ordering procedure of every heuristic: one branch
// per candidate for its value-0 child, the value-1 child by subtraction from
// the parent, then a stable sort of (attribute, score) records.
#include "quorra/algorithms/common/heuristics/heuristic.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "quorra/cover/item.hpp"

namespace quorra::algorithms::common::heuristics {

namespace {

struct Record {
    std::uint64_t attribute;
    double score;
};

// Strict weak orders that put NaN last in both directions, so a scorer that
// returns NaN cannot break the sort.
bool lower_first(const Record& a, const Record& b) {
    return !std::isnan(a.score) && (std::isnan(b.score) || a.score < b.score);
}
bool higher_first(const Record& a, const Record& b) {
    return !std::isnan(a.score) && (std::isnan(b.score) || a.score > b.score);
}

}  // namespace

std::vector<double> Heuristic::compute_with_scorer(cover::Cover& cover, std::vector<std::uint64_t>& candidates,
                                                   Scorer scorer, double parent_score, bool ascending) const {
    if (candidates.empty()) {
        return {};
    }
    const std::vector<std::uint64_t> parent = cover.rows().count_intersect_with_many(cover.labels());
    std::vector<std::uint64_t> left(parent.size(), 0);
    std::vector<std::uint64_t> right(parent.size(), 0);

    std::vector<Record> records;
    records.reserve(candidates.size());
    for (const std::uint64_t attribute : candidates) {
        cover.branch_on(cover::make_item(attribute, false));
        cover.labels_count_with_buffer(left);
        cover.backtrack();
        for (std::size_t c = 0; c < parent.size(); ++c) {
            right[c] = parent[c] - left[c];
        }
        records.push_back({attribute, scorer(parent, left, right, parent_score)});
    }

    if (records.size() > 1) {
        std::stable_sort(records.begin(), records.end(), ascending ? lower_first : higher_first);
    }
    std::vector<double> scores;
    scores.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        candidates[k] = records[k].attribute;
        scores.push_back(records[k].score);
    }
    return scores;
}

}  // namespace quorra::algorithms::common::heuristics
