// The pairwise class counts a depth-2 solve reads instead of branching the
// cover per pair: for candidate positions i and j, the class counts of the
// covered rows with a_i = 1 and a_j = 1 (a_i = 1 alone on the diagonal) and
// their sum, the support. Every other cell of a depth-2 tree follows by
// subtraction from these and the parent's counts.
//
// One flat allocation: entry (i, j) is C counts followed by their sum, so a
// pair loop over j reads one contiguous row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::optimal::depth2 {

class CountMatrix {
public:
    // Counts the covered rows word by word over the cover's active words,
    // without branching it. `attributes` are feature indices of the cover.
    [[nodiscard]] static CountMatrix build(const cover::Cover& cover, std::span<const std::uint64_t> attributes);

    // Number of candidates k (the matrix is k x k) and of classes.
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t n_classes() const { return n_classes_; }

    // Class counts of rows with a_i = 1 and a_j = 1; symmetric in i and j.
    [[nodiscard]] std::span<const std::uint64_t> at(std::size_t i, std::size_t j) const {
        return {data_.data() + offset(i, j), n_classes_};
    }

    // The sum of at(i, j): 0 for every entry when there are no classes.
    [[nodiscard]] std::uint64_t support(std::size_t i, std::size_t j) const { return data_[offset(i, j) + n_classes_]; }

    // at(j, j) and support(j, j) from a contiguous copy of the diagonal: the
    // pair loops read it for every j, and down the matrix those entries lie a
    // whole row apart, one cache miss each once the matrix outgrows the cache.
    [[nodiscard]] std::span<const std::uint64_t> ones(std::size_t j) const {
        return {diagonal_.data() + j * (n_classes_ + 1), n_classes_};
    }
    [[nodiscard]] std::uint64_t ones_support(std::size_t j) const { return diagonal_[j * (n_classes_ + 1) + n_classes_]; }

private:
    CountMatrix(std::size_t size, std::size_t n_classes)
        : size_(size),
          n_classes_(n_classes),
          data_(size * size * (n_classes + 1), 0),
          diagonal_(size * (n_classes + 1), 0) {}

    [[nodiscard]] std::size_t offset(std::size_t i, std::size_t j) const { return (i * size_ + j) * (n_classes_ + 1); }

    std::size_t size_;
    std::size_t n_classes_;
    std::vector<std::uint64_t> data_;
    std::vector<std::uint64_t> diagonal_;
};

}  // namespace quorra::algorithms::optimal::depth2
