// Test fixture: a cover from a small 0/1 matrix and optional labels.
#pragma once

#include <cstdint>
#include <vector>

#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/cover.hpp"

namespace quorra_test {

// rows[r][f] is feature f of row r; labels empty for a cover without classes.
inline quorra::cover::Cover make_cover(const std::vector<std::vector<int>>& rows, std::size_t n_features,
                                       const std::vector<int>& labels = {}, std::size_t n_classes = 0) {
    const std::uint64_t n = rows.size();
    std::vector<quorra::bitsets::Bitset> features(n_features, quorra::bitsets::Bitset(n));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t f = 0; f < n_features; ++f) {
            if (rows[r][f] != 0) {
                features[f].set(r);
            }
        }
    }
    std::vector<quorra::bitsets::Bitset> classes(labels.empty() ? 0 : n_classes, quorra::bitsets::Bitset(n));
    for (std::size_t r = 0; r < labels.size(); ++r) {
        classes[static_cast<std::size_t>(labels[r])].set(r);
    }
    return quorra::cover::Cover(std::move(features), std::move(classes), n);
}

}  // namespace quorra_test
