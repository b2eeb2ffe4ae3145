// The bound costs one count over the cover's active words per filled slot,
// since each slot keeps its own row count; a snapshot copies the cover's
// words, reusing the replaced slot's storage.
#include "quorra/cover/similarities/similarity_cover.hpp"

#include <cstddef>
#include <cstdint>

#include "platform/invariant.hpp"
#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::cover::similarities {

namespace {

using algorithms::common::nan_max;
using reversible_cover::ShallowBitset;
using reversible_cover::SparseBitset;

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

double SimilarityCover::slot_bound(double beta, std::uint64_t rows, std::uint64_t shared) {
    return beta - static_cast<double>(rows - shared);
}

template <class Shared>
double SimilarityCover::bound_with(Shared shared) const {
    if (!first_) {
        return 0.0;
    }
    // nan_max ignores a NaN difference, so a NaN beta gives 0.0 here and
    // leaves the first slot's bound in the second step.
    double b = nan_max(slot_bound(first_bound_, first_rows_, shared(*first_)), 0.0);
    if (second_) {
        b = nan_max(b, slot_bound(second_bound_, second_rows_, shared(*second_)));
    }
    return b;
}

double SimilarityCover::bound(const Cover& cover) const {
    const SparseBitset& rows = cover.rows();
    return bound_with([&rows](const ShallowBitset& slot) { return rows.count_shared(slot); });
}

SimilarityCover::ChildBounds SimilarityCover::bounds_if_branch_on(const Cover& cover, std::uint64_t feature) const {
    platform::require(feature < cover.attributes().size(), "Feature index out of range");
    if (!first_) {
        return {0.0, 0.0};
    }
    const bitsets::Bitset& mask = cover.attributes()[static_cast<std::size_t>(feature)];
    const SparseBitset& rows = cover.rows();
    // As bound_with, for both children at once.
    const auto [zero1, one1] = rows.count_shared_split(*first_, mask);
    ChildBounds b{nan_max(slot_bound(first_bound_, first_rows_, zero1), 0.0),
                  nan_max(slot_bound(first_bound_, first_rows_, one1), 0.0)};
    if (second_) {
        const auto [zero2, one2] = rows.count_shared_split(*second_, mask);
        b.zero = nan_max(b.zero, slot_bound(second_bound_, second_rows_, zero2));
        b.one = nan_max(b.one, slot_bound(second_bound_, second_rows_, one2));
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
