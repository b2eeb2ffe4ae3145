// Binarised data repeats tests: copies of a feature, its negation, and
// features that agree with one only on part of the rows. The depth-2
// solvers group such tests, so their oracle tests draw data full of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "quorra/oracle/brute_force.hpp"

namespace depth2_testing {

// Appends between min_extra and max_extra copies and negations of random
// features, some of which differ from their source on the rows where the
// last original feature is 0, and mixes them in among the originals.
inline void add_repeated_features(std::mt19937_64& rng, oracle::Dataset& data, std::size_t min_extra,
                                  std::size_t max_extra) {
    const std::size_t originals = data.n_features;
    const std::size_t extra = std::uniform_int_distribution<std::size_t>(min_extra, max_extra)(rng);
    for (std::size_t e = 0; e < extra; ++e) {
        const std::size_t f = std::uniform_int_distribution<std::size_t>(0, data.n_features - 1)(rng);
        const bool negate = std::bernoulli_distribution(0.5)(rng);
        const bool partial = std::bernoulli_distribution(0.3)(rng);
        for (auto& row : data.rows) {
            std::uint8_t bit = negate ? 1 - row[f] : row[f];
            if (partial && row[originals - 1] == 0 && std::bernoulli_distribution(0.5)(rng)) {
                bit = 1 - bit;
            }
            row.push_back(bit);
        }
        data.n_features += 1;
    }
    std::vector<std::size_t> order(data.n_features);
    for (std::size_t f = 0; f < order.size(); ++f) {
        order[f] = f;
    }
    std::shuffle(order.begin(), order.end(), rng);
    for (auto& row : data.rows) {
        const auto copy = row;
        for (std::size_t f = 0; f < order.size(); ++f) {
            row[f] = copy[order[f]];
        }
    }
}

}  // namespace depth2_testing
