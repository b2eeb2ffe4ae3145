// The lower bounds of the two children of a candidate split, which dynamic
// branching compares to choose the child to search first: what the cache
// proves of each child, raised by the similarity bound when the search uses
// it.
#pragma once

#include <cstdint>

#include "quorra/caching/caching.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"

namespace quorra::cover::similarities {

struct ChildLowerBounds {
    double lb0;  // the child where the feature is 0
    double lb1;  // the child where the feature is 1
};

// A lower bound of a cached node's optimum: its error when the node is final
// (a finite upper bound; the error is then its optimum), else its stored
// lower bound. The error of a node that is not final is only an upper bound.
[[nodiscard]] double proven_lower_bound(const caching::helpers::NodeData& node);

// Bounds of the children of the current node under `feature`, whose cache
// entries the caller found (nullptr for a child not cached, which gives
// 0.0). `similarity` is the node's own SimilarityCover, read only when
// `similarity_lb` is set.
ChildLowerBounds child_lower_bounds(const caching::helpers::NodeData* child0,
                                    const caching::helpers::NodeData* child1, const Cover& cover,
                                    const SimilarityCover& similarity, std::uint64_t feature, bool similarity_lb);

// Bounds of the children of the current node under `feature`, looked up by
// itemset in `cache`. `similarity` is the node's own SimilarityCover, read
// only when `similarity_lb` is set. The path is left as it was found.
ChildLowerBounds child_lower_bounds(caching::Caching& cache, const Cover& cover,
                                    caching::helpers::SearchPath& path,
                                    const SimilarityCover& similarity, std::uint64_t feature,
                                    bool similarity_lb);

}  // namespace quorra::cover::similarities
