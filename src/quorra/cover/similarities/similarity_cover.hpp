// The similarity lower bound of the DL8.5 search. When a node with row set
// P was found to need an error of at least beta, a node with row set Q
// cannot do better than beta minus the rows of P that Q lacks. A
// SimilarityCover keeps up to two such snapshots (row words and beta) of
// children of one node and bounds other covers against them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/reversible_cover/shallow_bitset.hpp"

namespace quorra::cover::similarities {

class SimilarityCover {
public:
    // Both slots empty, both bounds +infinity.
    SimilarityCover() = default;

    // The largest bound the snapshots give the cover's current rows: a
    // snapshot's beta less the number of its rows the cover lacks. Never
    // below 0.0; 0.0 while no snapshot is held.
    [[nodiscard]] double bound(const Cover& cover) const;

    // The bounds that branch_on of the feature's value-0 and value-1 items
    // would give the cover, in this order, read without branching: the same
    // values, and the cover's trail untouched.
    struct ChildBounds {
        double zero;
        double one;
    };
    [[nodiscard]] ChildBounds bounds_if_branch_on(const Cover& cover, std::uint64_t feature) const;

    // Stores the cover's current rows with the bound `beta`: into an empty
    // slot when there is one, else over the slot whose rows differ least
    // from the cover's (the first slot on a tie).
    void store(const Cover& cover, double beta);

    [[nodiscard]] const std::optional<reversible_cover::ShallowBitset>& first_slot() const { return first_; }
    [[nodiscard]] const std::optional<reversible_cover::ShallowBitset>& second_slot() const { return second_; }
    [[nodiscard]] double first_bound() const { return first_bound_; }
    [[nodiscard]] double second_bound() const { return second_bound_; }

private:
    // The bound given each slot's rows shared with a cover (`shared(slot)`).
    template <class Shared>
    [[nodiscard]] double bound_with(Shared shared) const;
    // A slot's bound given its rows shared with a cover.
    [[nodiscard]] static double slot_bound(double beta, std::uint64_t rows, std::uint64_t shared);

    std::optional<reversible_cover::ShallowBitset> first_;
    std::optional<reversible_cover::ShallowBitset> second_;
    // Rows set in each slot, counted when it is written.
    std::uint64_t first_rows_ = 0;
    std::uint64_t second_rows_ = 0;
    double first_bound_ = std::numeric_limits<double>::infinity();
    double second_bound_ = std::numeric_limits<double>::infinity();
};

}  // namespace quorra::cover::similarities
