// The lower bounds of the two children of a candidate split, which dynamic
// branching compares to choose the child to search first: what the cache
// knows of each child, raised by the similarity bound when the search uses
// it.
#pragma once

#include <cstdint>

#include "quorra/caching/caching.hpp"
#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"

namespace quorra::cover::similarities {

struct ChildLowerBounds {
    double lb0;  // the child where the feature is 0
    double lb1;  // the child where the feature is 1
};

// Bounds of the children of the current node under `feature`. `similarity`
// is the node's own SimilarityCover, read only when `similarity_lb` is set.
// The cover and the path are left as they were found.
ChildLowerBounds child_lower_bounds(caching::Caching& cache, Cover& cover,
                                    caching::helpers::SearchPath& path,
                                    const SimilarityCover& similarity, std::uint64_t feature,
                                    bool similarity_lb);

}  // namespace quorra::cover::similarities
