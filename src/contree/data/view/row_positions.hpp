// For every feature, each row's position in that feature's sorted list: the
// inverse of the dataset's lists. With it a cut's two sides can be told
// apart row by row (a row goes left when its position in the cut feature
// lies below the first position going right) without routing the parent's
// lists, which is what ChildViews needs to key the children before making
// them. Positions are kept in 32 bits; a dataset with more rows than that
// gets none (empty), and its children are made at once.
#pragma once

#include <cstdint>
#include <vector>

#include "contree/data/dataset/dataset.hpp"

namespace contree::data::view {

class RowPositions {
public:
    RowPositions() = default;

    explicit RowPositions(const dataset::Dataset& data) {
        const std::uint64_t n = data.n_rows();
        if (n >= 0xffffffffU || data.n_features() == 0) {
            return;
        }
        rows_ = n;
        positions_.resize(data.n_features() * n);
        for (std::uint64_t f = 0; f < data.n_features(); ++f) {
            const auto& points = data.feature_data[f];
            for (std::uint64_t k = 0; k < points.size(); ++k) {
                positions_[f * n + points[k].index] = static_cast<std::uint32_t>(k);
            }
        }
    }

    [[nodiscard]] bool empty() const { return positions_.empty(); }

    // Row `row`'s position in feature f's sorted list.
    [[nodiscard]] std::uint64_t of(std::uint64_t f, std::uint64_t row) const { return positions_[f * rows_ + row]; }

private:
    std::uint64_t rows_ = 0;
    std::vector<std::uint32_t> positions_;
};

}  // namespace contree::data::view
