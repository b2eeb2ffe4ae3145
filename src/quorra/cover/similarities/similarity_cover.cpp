// The bound costs one count over the cover's active words per filled slot,
// since each slot keeps its own row count; a snapshot copies the cover's
// words, reusing the replaced slot's storage.
#include "quorra/cover/similarities/similarity_cover.hpp"

#include <cstddef>
#include <cstdint>

#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::cover::similarities {

namespace {

using algorithms::common::nan_max;
using reversible_cover::ShallowBitset;
using reversible_cover::SparseBitset;

// Rows set in the snapshot (of `snapshot_rows` rows) that the cover no
// longer holds.
double missing_rows(const SparseBitset& rows, const ShallowBitset& snapshot, std::uint64_t snapshot_rows) {
    return static_cast<double>(snapshot_rows - rows.count_shared(snapshot));
}

// Size of the symmetric difference between the cover's rows and a snapshot.
std::uint64_t distance(const SparseBitset& rows, const ShallowBitset& snapshot, std::uint64_t snapshot_rows) {
    return rows.count() + snapshot_rows - 2 * rows.count_shared(snapshot);
}

// The cover's words written over `slot`, reusing its storage; returns the
// rows written.
std::uint64_t copy_words(const SparseBitset& rows, std::optional<ShallowBitset>& slot) {
    if (!slot) {
        slot.emplace();
    }
    return rows.active_words_into(*slot);
}

}  // namespace

double SimilarityCover::bound(const Cover& cover) const {
    if (!first_) {
        return 0.0;
    }
    const SparseBitset& rows = cover.rows();
    // nan_max ignores a NaN difference, so a NaN beta gives 0.0 here and
    // leaves the first slot's bound in the second step.
    double b = nan_max(first_bound_ - missing_rows(rows, *first_, first_rows_), 0.0);
    if (second_) {
        b = nan_max(b, second_bound_ - missing_rows(rows, *second_, second_rows_));
    }
    return b;
}

void SimilarityCover::store(const Cover& cover, double beta) {
    const SparseBitset& rows = cover.rows();
    if (!first_) {
        first_rows_ = copy_words(rows, first_);
        first_bound_ = beta;
        return;
    }
    if (!second_) {
        second_rows_ = copy_words(rows, second_);
        second_bound_ = beta;
        return;
    }
    if (distance(rows, *first_, first_rows_) > distance(rows, *second_, second_rows_)) {
        second_rows_ = copy_words(rows, second_);
        second_bound_ = beta;
    } else {
        first_rows_ = copy_words(rows, first_);
        first_bound_ = beta;
    }
}

}  // namespace quorra::cover::similarities
