// Hand-written fixtures read best column by column: columns[f][r] is row r's
// value of feature f, so a test shows each feature's split at a glance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quorra/oracle/brute_force.hpp"

namespace oracle {

inline Dataset columns_data(const std::vector<std::vector<int>>& columns, std::vector<std::uint64_t> labels,
                            std::size_t n_classes) {
    Dataset data;
    data.n_features = columns.size();
    data.n_classes = n_classes;
    for (std::size_t r = 0; r < labels.size(); ++r) {
        std::vector<std::uint8_t> row;
        for (const auto& column : columns) {
            row.push_back(static_cast<std::uint8_t>(column[r]));
        }
        data.rows.push_back(std::move(row));
    }
    data.labels = std::move(labels);
    return data;
}

}  // namespace oracle
