// The pairwise class counts of the native depth-2 search, kept as the upper
// triangle only: cell (i, j), i <= j, holds the class counts of the covered
// rows with a_i = 1 and a_j = 1, and a search that reads every pair once
// from the smaller index never needs the mirror. A row holds one run of
// counts per class (class c of cells (i, i), (i, i + 1), ... together), so
// that a pass over a row's partners reads plain arrays. Counts are 32-bit,
// as the cover's own row counts are. The storage is reused by every build,
// so a solve neither allocates nor zeroes a matrix: each cell is written by
// the first block of words and added to by the later ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorra/bitsets/compress.hpp"
#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::optimal::depth2 {

class PairCounts {
public:
    // Counts over the cover's active words, without branching it;
    // `attributes` are feature indices of the cover.
    void build(const cover::Cover& cover, std::span<const std::uint64_t> attributes);

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t n_classes() const { return n_classes_; }

    // Class c of cells (i, i), (i, i + 1), ... (i, k - 1).
    [[nodiscard]] const std::uint32_t* row(std::size_t i, std::size_t c) const {
        return cells_.data() + row_start(i) * n_classes_ + c * (size_ - i);
    }
    // Class c of cell (i, j), in either order of i and j.
    [[nodiscard]] std::uint32_t at(std::size_t i, std::size_t j, std::size_t c) const {
        return i <= j ? row(i, c)[j - i] : row(j, c)[i - j];
    }

    // Class c of cells (0, 0), (1, 1), ...: the rows with a_i = 1; and
    // their sums over the classes.
    [[nodiscard]] const std::uint32_t* ones(std::size_t c) const { return diagonal_.data() + c * size_; }
    [[nodiscard]] const std::uint32_t* ones_supports() const { return supports_.data(); }

private:
    // Cells in the rows above row i.
    [[nodiscard]] std::size_t row_start(std::size_t i) const { return i * (2 * size_ - i + 1) / 2; }

    // Fills columns_ with the covered rows of each candidate packed by class
    // (class c in words segments_[c] .. segments_[c + 1] of each column).
    void pack(const cover::Cover& cover, std::span<const std::uint64_t> attributes);

    std::size_t size_ = 0;
    std::size_t n_classes_ = 0;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint32_t> diagonal_;
    std::vector<std::uint32_t> supports_;
    // The packed columns, words_ words each, and the class segments.
    std::size_t words_ = 0;
    std::vector<std::uint64_t> columns_;
    std::vector<std::size_t> segments_;
    std::vector<std::size_t> offsets_;
    // The covered rows of one class in one word of the cover, and where in
    // a packed column they go.
    struct Piece {
        bitsets::Compressor compress;
        std::size_t source;  // word of the cover
        std::size_t target;  // first packed word
        std::uint32_t shift;
        std::uint32_t n_bits;
    };
    std::vector<Piece> pieces_;
};

}  // namespace quorra::algorithms::optimal::depth2
