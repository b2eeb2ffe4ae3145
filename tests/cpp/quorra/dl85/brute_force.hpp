// An optimal-tree search written as plainly as possible, to be the oracle of
// the DL8.5 tests: opt(S, d) is the smaller of S's leaf error and, over every
// feature whose two sides keep at least min_sup rows, opt(S0, d-1) +
// opt(S1, d-1). Rows are listed one by one with the shared oracle's helpers;
// unlike its optimal_error, the leaf is any function of the class counts and
// subproblems are remembered, so deeper trees stay quick.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "quorra/oracle/brute_force.hpp"

namespace dl85_oracle {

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

class BruteForce {
public:
    BruteForce(const oracle::Dataset& data, std::uint64_t min_sup, LeafFunction leaf)
        : data_(data), min_sup_(min_sup), leaf_(std::move(leaf)) {}

    // The smallest error of a tree of depth at most `depth` over all rows.
    double optimum(std::uint64_t depth) {
        return opt(oracle::all_rows(data_), depth);
    }

private:
    double opt(const oracle::Rows& rows, std::uint64_t depth) {
        const auto key = std::make_pair(rows, depth);
        if (const auto found = memo_.find(key); found != memo_.end()) {
            return found->second;
        }
        double best = leaf_(oracle::class_counts(data_, rows)).first;
        if (depth > 0) {
            for (std::size_t f = 0; f < data_.n_features; ++f) {
                const oracle::Rows zero = oracle::select(data_, rows, f, false);
                const oracle::Rows one = oracle::select(data_, rows, f, true);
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

    const oracle::Dataset& data_;
    std::uint64_t min_sup_;
    LeafFunction leaf_;
    std::map<std::pair<oracle::Rows, std::uint64_t>, double> memo_;
};

}  // namespace dl85_oracle
