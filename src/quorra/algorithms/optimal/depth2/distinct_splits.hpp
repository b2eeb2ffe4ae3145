// Candidates that cut a node's rows the same way. Binarised data holds
// many tests that agree on a node's rows (two thresholds with no row
// between them) or are each other's negation (x <= t beside x > t), and a
// depth-2 solve costs the square of its candidates. Each candidate is
// mapped to the first candidate in order that makes the same two parts,
// with a flag when it makes them with the values swapped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::optimal::depth2 {

struct SplitClass {
    // Position, among the distinct candidates, of the first candidate that
    // makes the same parts.
    std::uint32_t distinct;
    // The value-0 part of this candidate is the value-1 part of that one.
    bool swapped;
    // This candidate is that first one.
    bool first;
};

class DistinctSplits {
public:
    // Groups `candidates` (feature indices of the cover) by the parts they
    // make of the cover's rows: distinct() lists the first of each group in
    // candidate order, classes()[i] says where candidate i belongs.
    void group(const cover::Cover& cover, std::span<const std::uint64_t> candidates);
    // Every candidate its own group.
    void keep_all(std::span<const std::uint64_t> candidates);

    [[nodiscard]] std::span<const std::uint64_t> distinct() const { return distinct_; }
    [[nodiscard]] std::span<const SplitClass> classes() const { return classes_; }

private:
    [[nodiscard]] bool same_parts(const cover::Cover& cover, std::uint64_t a, std::uint64_t b, bool swapped) const;

    std::vector<std::uint64_t> distinct_;
    std::vector<SplitClass> classes_;
    // Open addressing over the distinct candidates by the fingerprint of
    // their parts: position + 1, or 0.
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> fingerprints_;
    // Whether a distinct candidate was read negated (its value-1 part holds
    // the first covered row).
    std::vector<bool> flipped_;
};

}  // namespace quorra::algorithms::optimal::depth2
