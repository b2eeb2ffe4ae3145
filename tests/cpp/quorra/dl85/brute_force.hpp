// An optimal-tree search written as plainly as possible, to be the oracle of
// the DL8.5 tests: opt(S, d) is the smaller of S's leaf error and, over every
// feature whose two sides keep at least min_sup rows, opt(S0, d-1) +
// opt(S1, d-1). Rows are listed one by one; nothing of the library is used.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace dl85_oracle {

// Small 0/1 data: rows[r][f] is feature f of row r, labels[r] its class.
struct SmallData {
    std::size_t n_features = 0;
    std::size_t n_classes = 0;
    std::vector<std::vector<int>> rows;
    std::vector<std::uint64_t> labels;
};

// A leaf's (error, prediction) from its class counts.
using LeafFunction = std::function<std::pair<double, double>(const std::vector<std::uint64_t>&)>;

// The majority leaf: misclassified rows; the last of equal maxima predicted.
inline std::pair<double, double> misclassification(const std::vector<std::uint64_t>& counts) {
    std::uint64_t total = 0;
    std::uint64_t best = 0;
    std::size_t best_class = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        total += counts[c];
        if (counts[c] >= best) {
            best = counts[c];
            best_class = c;
        }
    }
    return {static_cast<double>(total - best), static_cast<double>(best_class)};
}

inline std::vector<std::uint64_t> class_counts(const SmallData& data, const std::vector<std::size_t>& rows) {
    std::vector<std::uint64_t> counts(data.n_classes, 0);
    for (std::size_t r : rows) {
        counts[data.labels[r]] += 1;
    }
    return counts;
}

class BruteForce {
public:
    BruteForce(const SmallData& data, std::uint64_t min_sup, LeafFunction leaf)
        : data_(data), min_sup_(min_sup), leaf_(std::move(leaf)) {}

    // The smallest error of a tree of depth at most `depth` over all rows.
    double optimum(std::uint64_t depth) {
        std::vector<std::size_t> all(data_.rows.size());
        for (std::size_t r = 0; r < all.size(); ++r) {
            all[r] = r;
        }
        return opt(all, depth);
    }

private:
    double opt(const std::vector<std::size_t>& rows, std::uint64_t depth) {
        const auto key = std::make_pair(rows, depth);
        if (const auto found = memo_.find(key); found != memo_.end()) {
            return found->second;
        }
        double best = leaf_(class_counts(data_, rows)).first;
        if (depth > 0) {
            for (std::size_t f = 0; f < data_.n_features; ++f) {
                std::vector<std::size_t> zero;
                std::vector<std::size_t> one;
                for (std::size_t r : rows) {
                    (data_.rows[r][f] != 0 ? one : zero).push_back(r);
                }
                if (zero.size() < min_sup_ || one.size() < min_sup_) {
                    continue;
                }
                // A side left empty (min_sup 0) is a split that gains nothing;
                // it is still a tree of the allowed shape.
                const double total = opt(zero, depth - 1) + opt(one, depth - 1);
                if (total < best) {
                    best = total;
                }
            }
        }
        memo_.emplace(key, best);
        return best;
    }

    const SmallData& data_;
    std::uint64_t min_sup_;
    LeafFunction leaf_;
    std::map<std::pair<std::vector<std::size_t>, std::uint64_t>, double> memo_;
};

}  // namespace dl85_oracle
