// The cache entry of a child row set, shared by ConTree and ConTree-LDS: a
// new entry starts as the leaf of its rows (the last of the tied classes),
// feasible, at its distance from the root.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "contree/algorithms/shared/leaf.hpp"
#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::shared {

namespace detail {

// (index, is_new, a copy of the entry) of a looked-up row set with class
// counts `label_counts` at `depth`, the root being at `root_depth`.
[[nodiscard]] inline std::tuple<std::uint64_t, bool, caching::Entry> child_entry(
    caching::Cache& cache, std::pair<bool, std::uint64_t> found, std::span<const std::uint64_t> label_counts,
    std::uint64_t depth, std::uint64_t root_depth) {
    const auto [is_new, index] = found;
    if (index >= cache.arena.size()) {
        return {index, is_new, caching::Entry{}};
    }
    caching::Entry& entry = cache.arena[index];
    if (is_new) {
        const Leaf leaf = leaf_of(label_counts);
        entry.error = leaf.error;
        entry.label = leaf.label;
        entry.level = static_cast<std::uint32_t>(std::min(root_depth - depth, caching::Entry::level_limit));
        entry.lower_bound = 0;
        entry.feasible = true;
    }
    return {index, is_new, entry};
}

}  // namespace detail

// (index, is_new, a copy of the entry) of `view`'s rows at `depth`, the
// root being at `root_depth`.
[[nodiscard]] inline std::tuple<std::uint64_t, bool, caching::Entry> cache_child_entry(
    caching::Cache& cache, const data::view::DataView& view, std::uint64_t depth, std::uint64_t root_depth) {
    thread_local std::vector<std::uint64_t> box;
    view.bounding_box(box);
    return detail::child_entry(cache, cache.insert_box(box, depth), view.label_counts, depth, root_depth);
}

// The same for side `side` of a cut of entry `parent`'s rows, keyed by the
// cut, and before the side is made when the children can be looked up
// without it.
[[nodiscard]] inline std::tuple<std::uint64_t, bool, caching::Entry> cache_child_entry(
    caching::Cache& cache, data::view::ChildViews& children, int side, std::uint64_t parent, std::uint64_t depth,
    std::uint64_t root_depth) {
    const caching::Cache::Cut cut{parent, children.feature(), children.cut_position(), side == 0};
    // A cut met before needs neither the child's box nor its counts.
    if (const auto known = cache.find_cut(cut, depth)) {
        return detail::child_entry(cache, {false, *known}, {}, depth, root_depth);
    }
    thread_local std::vector<std::uint64_t> box;
    children.bounding_box(side, box);
    const auto found = cache.insert_cut(box, children.size(side), cut, depth);
    return detail::child_entry(cache, found, children.label_counts(side), depth, root_depth);
}

}  // namespace contree::algorithms::shared
