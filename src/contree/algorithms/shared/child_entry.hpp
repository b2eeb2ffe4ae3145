// The cache entry of a child row set, shared by ConTree and ConTree-LDS: a
// new entry starts as the leaf of its rows (the last of the tied classes),
// feasible, at its distance from the root.
#pragma once

#include <cstdint>
#include <tuple>

#include "contree/algorithms/shared/leaf.hpp"
#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::shared {

// (index, is_new, a copy of the entry) of `view`'s rows at `depth`, the
// root being at `root_depth`.
[[nodiscard]] inline std::tuple<std::uint64_t, bool, caching::Entry> cache_child_entry(
    caching::Cache& cache, const data::view::DataView& view, std::uint64_t depth, std::uint64_t root_depth) {
    const auto [is_new, index] = cache.insert(view.instances, depth);
    if (index >= cache.arena.size()) {
        return {index, is_new, caching::Entry{}};
    }
    caching::Entry& entry = cache.arena[index];
    if (is_new) {
        const Leaf leaf = leaf_of(view.label_counts);
        entry.error = leaf.error;
        entry.label = leaf.label;
        entry.level = root_depth - depth;
        entry.lower_bound = 0;
        entry.feasible = true;
    }
    return {index, is_new, entry};
}

}  // namespace contree::algorithms::shared
