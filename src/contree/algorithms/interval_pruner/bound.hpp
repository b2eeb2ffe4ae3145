// A range of candidates still to be searched, with the evaluated candidates
// that border it: the interval searches keep a queue of these.
#pragma once

#include <cstdint>
#include <optional>

namespace contree::algorithms::interval_pruner {

struct Bound {
    // The evaluated candidate just left, and just right, of the range.
    std::optional<std::uint64_t> left;
    std::optional<std::uint64_t> right;
    // First and last candidate of the range (inclusive); lo > hi is empty.
    std::uint64_t lo = 1;
    std::uint64_t hi = 0;

    [[nodiscard]] bool empty() const { return lo > hi; }

    void make_empty() {
        left.reset();
        right.reset();
        lo = 1;
        hi = 0;
    }

    friend bool operator==(const Bound&, const Bound&) = default;
};

}  // namespace contree::algorithms::interval_pruner
