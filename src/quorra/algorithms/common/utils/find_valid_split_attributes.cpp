// The split-validity filter shared by the depth-2 solvers and DL8.5.
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"

namespace quorra::algorithms::common::utils {

void find_valid_split_attributes_into(const cover::Cover& cover, std::uint64_t min_support,
                                      std::optional<std::span<const std::uint64_t>> candidates,
                                      std::optional<std::uint64_t> exclude, std::vector<std::uint64_t>& out) {
    out.clear();
    // The two sides of a feature partition the covered rows, so the value-0
    // side is the count less the value-1 side: one word pass per feature.
    const std::uint64_t total = cover.count();
    auto examine = [&](std::uint64_t feature) {
        if (exclude && feature == *exclude) {
            return;
        }
        const std::uint64_t ones = cover.count_if_branch_on(cover::make_item(feature, true));
        if (total - ones >= min_support && ones >= min_support) {
            out.push_back(feature);
        }
    };
    if (candidates) {
        for (const std::uint64_t feature : *candidates) {
            examine(feature);
        }
    } else {
        for (std::uint64_t feature = 0; feature < cover.n_attributes(); ++feature) {
            examine(feature);
        }
    }
}

std::vector<std::uint64_t> find_valid_split_attributes(const cover::Cover& cover, std::uint64_t min_support,
                                                       std::optional<std::span<const std::uint64_t>> candidates,
                                                       std::optional<std::uint64_t> exclude) {
    std::vector<std::uint64_t> valid;
    valid.reserve(candidates ? candidates->size() : static_cast<std::size_t>(cover.n_attributes()));
    find_valid_split_attributes_into(cover, min_support, candidates, exclude, valid);
    return valid;
}

}  // namespace quorra::algorithms::common::utils
