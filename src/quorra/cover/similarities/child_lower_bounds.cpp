// A cached child gives what proven_lower_bound proves of it; an unknown
// child gives 0.0. The similarity bound of a child is counted on the
// node's cover without branching on it.
#include "quorra/cover/similarities/child_lower_bounds.hpp"

#include <cmath>

#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::cover::similarities {

namespace {

// The item must be on the path during the lookup, because the key is built from the path's items;
// the path is put back before returning.
double cache_bound(caching::Caching& cache, caching::helpers::SearchPath& path, Item item) {
    // Only an item this call added is removed again, so one already on the path stays there.
    const bool pushed = path.push(item);
    const caching::helpers::NodeData* node =
        cache.update_node(caching::helpers::NodeKey::Itemset{path.items()});
    const double bound = node != nullptr ? proven_lower_bound(*node) : 0.0;
    if (pushed) {
        path.remove(item);
    }
    return bound;
}

}  // namespace

double proven_lower_bound(const caching::helpers::NodeData& node) {
    // With an upper bound of 5 and an error of 3 the result is 3. With an infinite upper bound the
    // same error proves nothing, and the stored lower bound is returned.
    return std::isfinite(node.upper_bound) && std::isfinite(node.error) ? node.error : node.lower_bound;
}

ChildLowerBounds child_lower_bounds(const caching::helpers::NodeData* child0,
                                    const caching::helpers::NodeData* child1, const Cover& cover,
                                    const SimilarityCover& similarity, std::uint64_t feature, bool similarity_lb) {
    ChildLowerBounds bounds{child0 != nullptr ? proven_lower_bound(*child0) : 0.0,
                            child1 != nullptr ? proven_lower_bound(*child1) : 0.0};
    if (similarity_lb) {
        using algorithms::common::nan_max;
        const SimilarityCover::ChildBounds s = similarity.bounds_if_branch_on(cover, feature);
        bounds.lb0 = nan_max(bounds.lb0, s.zero);
        bounds.lb1 = nan_max(bounds.lb1, s.one);
    }
    return bounds;
}

ChildLowerBounds child_lower_bounds(caching::Caching& cache, const Cover& cover,
                                    caching::helpers::SearchPath& path,
                                    const SimilarityCover& similarity, std::uint64_t feature,
                                    bool similarity_lb) {
    const Item item0 = make_item(feature, false);
    const Item item1 = make_item(feature, true);
    ChildLowerBounds bounds{cache_bound(cache, path, item0), cache_bound(cache, path, item1)};
    if (similarity_lb) {
        using algorithms::common::nan_max;
        const SimilarityCover::ChildBounds s = similarity.bounds_if_branch_on(cover, feature);
        bounds.lb0 = nan_max(bounds.lb0, s.zero);
        bounds.lb1 = nan_max(bounds.lb1, s.one);
    }
    return bounds;
}

}  // namespace quorra::cover::similarities
