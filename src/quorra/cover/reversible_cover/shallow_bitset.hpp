// A plain snapshot of a cover's row words (word w holds rows 64w .. 64w + 63),
// taken by SparseBitset::active_words (or written over by active_words_into)
// and compared against it later.
#pragma once

#include <cstdint>
#include <vector>

namespace quorra::cover::reversible_cover {

using ShallowBitset = std::vector<std::uint64_t>;

}  // namespace quorra::cover::reversible_cover
